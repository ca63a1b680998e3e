// Which file a stat result describes: for the platform's own sources, which may
// include system headers.
#pragma once

#include <sys/stat.h>

#include <cstdint>

#include "platform/files.h"

namespace platform {

inline FileIdentity IdentityFromStat(const struct stat& st) {
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), true};
}

}  // namespace platform
