// The two OS/2 profile services the program needs, over binary ".INI" files.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace platform {

// An open profile. Each write reads the file afresh, so only the path is kept.
class Profile {
 public:
  explicit Profile(std::string host_path) : host_path_(std::move(host_path)) {}
  const std::string& host_path() const { return host_path_; }

 private:
  std::string host_path_;
};

// Opens the named profile ("\" separators). A missing file is created at once as
// the empty profile (mode 0666 less umask). Returns null when the file cannot be
// created or read, or is not a valid profile; such a file is left untouched.
std::unique_ptr<Profile> PrfOpenProfile(std::string_view name);

// Stores text plus a NUL under application/key, replacing the file as a whole.
// Returns false on any failure, leaving the file as it was.
bool PrfWriteProfileString(Profile& profile, std::string_view application, std::string_view key,
                           std::string_view text);

}  // namespace platform
