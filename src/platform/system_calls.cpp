// System calls over POSIX, with the retries that every caller needs.
#include "platform/system_calls.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::system_calls {

int Open(const char* path, int flags, unsigned mode) { return OpenAt(AT_FDCWD, path, flags, mode); }

int OpenAt(int directory, const char* name, int flags, unsigned mode) {
  for (;;) {
    const int fd = ::openat(directory, name, flags | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

std::ptrdiff_t Read(int fd, char* buffer, std::size_t n) {
  for (;;) {
    const ssize_t got = ::read(fd, buffer, n);
    if (got >= 0 || errno != EINTR) return got;
  }
}

std::ptrdiff_t ReadAt(int fd, char* buffer, std::size_t n, std::uint64_t offset) {
  for (;;) {
    const ssize_t got = ::pread(fd, buffer, n, static_cast<off_t>(offset));
    if (got >= 0 || errno != EINTR) return got;
  }
}

bool WriteAll(int fd, const char* data, std::size_t n) {
  while (n > 0) {
    const ssize_t put = ::write(fd, data, n);
    if (put >= 0) {
      data += put;
      n -= static_cast<std::size_t>(put);
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
    // Someone else's non-blocking pipe or terminal: wait until it takes more.
    pollfd ready{fd, POLLOUT, 0};
    if (::poll(&ready, 1, -1) < 0 && errno != EINTR) return false;
  }
  return true;
}

bool GiveMode(int fd, unsigned current, unsigned mode) {
  if ((current & 07777) == mode || ::fchmod(fd, static_cast<mode_t>(mode)) == 0) return true;
  // fusefat answers ENOSYS, a kernel vfat mount EPERM, other FUSE file systems
  // and shares EOPNOTSUPP.
  return errno == EPERM || errno == ENOSYS || errno == EOPNOTSUPP;
}

bool Close(int fd) {
  // On Linux the descriptor is gone even when a signal interrupts the close.
  return ::close(fd) == 0 || errno == EINTR;
}

}  // namespace platform::system_calls
