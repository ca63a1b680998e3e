// The binary profile layout: reading with every link checked, writing in OS/2's own order.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::profile_format {

// Names are held without their NUL; values are the raw bytes, as long as stored.
struct Key {
  std::string name;
  std::string value;
  bool operator==(const Key&) const = default;
};

struct Application {
  std::string name;
  std::vector<Key> keys;
  bool operator==(const Application&) const = default;
};

using Contents = std::vector<Application>;

inline constexpr std::size_t kHeaderSize = 20;

// The applications in link order, or nothing when the bytes are not a valid profile.
std::optional<Contents> Parse(std::string_view bytes);

// The whole file in the canonical layout, or nothing when a name or value cannot
// be stored (inner NUL, too long for its 16-bit length, file past 32-bit offsets).
std::optional<std::string> Serialize(const Contents& contents);

// An existing key keeps its place; a new key goes last in its application,
// a new application last in the list.
void SetValue(Contents& contents, std::string_view application, std::string_view key,
              std::string_view value);

}  // namespace platform::profile_format
