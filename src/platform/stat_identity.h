// Which file a stat result describes, and its content stamp: for the platform's
// own sources, which may include system headers.
#pragma once

#include <sys/stat.h>

#include <cstdint>

#include "platform/files.h"

namespace platform {

inline FileIdentity IdentityFromStat(const struct stat& st) {
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), true};
}

inline ContentStamp ContentStampFromStat(const struct stat& st) {
  constexpr std::int64_t kNanoseconds = 1'000'000'000;
  return ContentStamp{static_cast<std::uint64_t>(st.st_size), st.st_mtim.tv_sec * kNanoseconds + st.st_mtim.tv_nsec,
                      st.st_ctim.tv_sec * kNanoseconds + st.st_ctim.tv_nsec, true};
}

}  // namespace platform
