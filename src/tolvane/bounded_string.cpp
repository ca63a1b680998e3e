// Assignment, concatenation, Piece and the directory part of a path.
#include "tolvane/bounded_string.h"

#include <algorithm>
#include <cstring>

namespace tolvane {

// Cut to 255 bytes, which the 8-bit length can hold; memmove because text may view this string's
// own bytes.
void BoundedString::Assign(std::string_view text) {
  length_ = static_cast<std::uint8_t>(std::min(text.size(), kCapacity));
  std::memmove(data_, text.data(), length_);
}

BoundedString& BoundedString::operator+=(std::string_view text) {
  // Only the room left is taken: at length 250, appending 10 bytes adds 5 and leaves the length at
  // 255.
  std::size_t take = std::min(text.size(), kCapacity - length_);
  std::memmove(data_ + length_, text.data(), take);
  length_ = static_cast<std::uint8_t>(length_ + take);
  return *this;
}

// E.g. C:\MAIL\in.txt gives C:\MAIL\, a/b gives a\, and C:x gives C:.
BoundedString DirectoryPart(const BoundedString& path) {
  const std::size_t last = path.View().find_last_of("\\/:");
  if (last == std::string_view::npos) return {};
  BoundedString directory(path.View().substr(0, last));
  directory += path.View()[last] == '/' ? std::string_view("\\") : path.View().substr(last, 1);
  return directory;
}

BoundedString DecimalText(std::int64_t number) { return BoundedString(std::to_string(number)); }

}  // namespace tolvane
