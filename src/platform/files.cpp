// Files over POSIX: the folder opened read-only, message and scratch files
// created or replaced, and the names translated at this one boundary.
#include "platform/files.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// With a 32-bit off_t the system refuses to open a folder of 2 GiB or more.
static_assert(sizeof(off_t) == 8, "build with -D_FILE_OFFSET_BITS=64");

namespace platform {
namespace {

// A name holding a NUL byte would reach the system cut short and name another file.
bool HasNul(std::string_view name) { return name.find('\0') != std::string_view::npos; }

FileIdentity IdentityFromStat(const struct stat& st) {
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), true};
}

int CloseKeepingErrno(int fd) {
  int saved = errno;
  int rc = ::close(fd);
  errno = saved;
  return rc;
}

bool IsProtected(const FileIdentity& identity, const CreateOptions& options) {
  return identity.valid && std::ranges::find(options.protect, identity) != options.protect.end();
}

}  // namespace

std::string HostPath(std::string_view name) {
  std::string path(name);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

FileIdentity IdentityOf(std::string_view name) {
  struct stat st;
  if (HasNul(name) || ::stat(HostPath(name).c_str(), &st) != 0) return {};
  return IdentityFromStat(st);
}

InputFile::~InputFile() {
  if (fd_ >= 0) ::close(fd_);
}

int InputFile::Open(std::string_view name) {
  if (HasNul(name)) return ENOENT;
  // O_NONBLOCK keeps a FIFO from holding the run; it is cleared once the file is open.
  int fd = ::open(HostPath(name).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return errno;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    int error = errno;
    ::close(fd);
    return error;
  }
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    return EISDIR;
  }
  if (!S_ISREG(st.st_mode)) {
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  }
  fd_ = fd;
  size_ = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
  return 0;
}

std::ptrdiff_t InputFile::Read(char* buffer, std::size_t n) {
  for (;;) {
    ssize_t got = ::read(fd_, buffer, n);
    if (got >= 0) return got;
    if (errno != EINTR) return -1;
  }
}

bool InputFile::Close() {
  int fd = fd_;
  fd_ = -1;
  return ::close(fd) == 0;
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
}

CreateResult OutputFile::Create(std::string_view name, const CreateOptions& options) {
  regular_ = false;
  identity_ = {};
  if (HasNul(name)) return CreateResult::kRefused;
  const std::string path = HostPath(name);
  const mode_t mode = options.is_private ? 0600 : 0666;
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY;
  if (options.is_private) flags |= O_NOFOLLOW | O_APPEND;
  // Most message files are new: a file made here cannot be the folder, nor need cutting.
  int fd = ::open(path.c_str(), flags | O_EXCL, mode);
  if (fd >= 0) {
    if (options.is_private) {
      // The umask must not loosen, or tighten, a scratch file's mode.
      struct stat st;
      if (::fchmod(fd, 0600) != 0 || ::fstat(fd, &st) != 0) {
        ::close(fd);
        return CreateResult::kFailedAfterOpen;
      }
      identity_ = IdentityFromStat(st);
    }
    fd_ = fd;
    regular_ = true;
    return CreateResult::kCreated;
  }
  // Not truncated at open: an existing file is first checked not to be the folder being read.
  // Non-blocking, so that a FIFO without a reader is refused instead of waiting for one.
  if (errno == EEXIST) fd = ::open(path.c_str(), flags | O_NONBLOCK, mode);
  if (fd < 0) {
    if (IsProtected(IdentityOf(name), options)) return CreateResult::kIsProtected;
    return CreateResult::kRefused;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    CloseKeepingErrno(fd);
    return CreateResult::kFailedAfterOpen;
  }
  if (IsProtected(IdentityFromStat(st), options)) {
    ::close(fd);
    return CreateResult::kIsProtected;
  }
  // A file that grants no write permission at all is read-only, and stays so for a
  // user whom the system would let write anyway.
  if (S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0) {
    ::close(fd);
    return CreateResult::kRefused;
  }
  if (!S_ISREG(st.st_mode)) {
    const int status_flags = ::fcntl(fd, F_GETFL);
    if (status_flags >= 0) ::fcntl(fd, F_SETFL, status_flags & ~O_NONBLOCK);
  }
  // Devices such as /dev/full take no truncation; only regular files are cut.
  if (S_ISREG(st.st_mode) && st.st_size != 0 && ::ftruncate(fd, 0) != 0) {
    ::close(fd);
    return CreateResult::kFailedAfterOpen;
  }
  if (options.is_private && S_ISREG(st.st_mode) && (st.st_mode & 07777) != 0600 && ::fchmod(fd, 0600) != 0) {
    ::close(fd);
    return CreateResult::kFailedAfterOpen;
  }
  fd_ = fd;
  regular_ = S_ISREG(st.st_mode);
  if (options.is_private) identity_ = IdentityFromStat(st);
  return CreateResult::kCreated;
}

bool OutputFile::Write(const char* data, std::size_t n) {
  while (n > 0) {
    ssize_t put = ::write(fd_, data, n);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += put;
    n -= static_cast<std::size_t>(put);
  }
  return true;
}

bool OutputFile::Truncate() { return ::ftruncate(fd_, 0) == 0; }

bool OutputFile::Close() {
  int fd = fd_;
  fd_ = -1;
  return ::close(fd) == 0;
}

bool Erase(std::string_view name) {
  return !HasNul(name) && ::unlink(HostPath(name).c_str()) == 0;
}

}  // namespace platform
