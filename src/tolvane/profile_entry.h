// The profile object: one profile file, opened once, into which the run stores
// the next free message number.
#pragma once

#include <memory>

#include "platform/profile.h"
#include "tolvane/bounded_string.h"

namespace tolvane {

class ProfileObject {
 public:
  // Raises "Cannot open ini-file." when the system gives no profile.
  explicit ProfileObject(const BoundedString& file_name);
  // Raises "Error during write." when the text is not stored.
  void WriteString(const BoundedString& application, const BoundedString& key, const BoundedString& text);

 private:
  std::unique_ptr<platform::Profile> handle_;
};

}  // namespace tolvane
