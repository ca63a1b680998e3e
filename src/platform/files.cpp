// Files over POSIX: the folder opened read-only, message and scratch files
// created or replaced, and the names translated at this one boundary.
#include "platform/files.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/stat_identity.h"
#include "platform/system_calls.h"

// With a 32-bit off_t the system refuses to open a folder of 2 GiB or more.
static_assert(sizeof(off_t) == 8, "build with -D_FILE_OFFSET_BITS=64");

namespace platform {
namespace {

// A name holding a NUL byte would reach the system cut short and name another file.
bool HasNul(std::string_view name) { return name.find('\0') != std::string_view::npos; }

bool IsProtected(const FileIdentity& identity, const CreateOptions& options) {
  return identity.valid && std::ranges::find(options.protect, identity) != options.protect.end();
}

// A file that grants no write permission at all is read-only, and stays so for a
// user whom the system would let write anyway.
bool IsReadOnly(const struct stat& st) { return S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0; }

// Only a regular file of this user's, under this one name, is written again: in
// another user's file or FIFO, or through a second name into a file elsewhere
// (both can be planted in a shared directory), the mail would go where it must not.
bool IsOwnSingleFile(const struct stat& st) {
  return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1;
}

// Why an existing file could not be opened for writing: a symbolic link to a
// protected file, or a file of another user, say more than a plain refusal.
CreateResult RefusalOfName(const std::string& path, const CreateOptions& options) {
  if (IsProtected(IdentityOf(path), options)) return CreateResult::kIsProtected;
  struct stat st;
  if (options.is_private && ::lstat(path.c_str(), &st) == 0 && st.st_uid != ::geteuid()) {
    return CreateResult::kOtherOwner;
  }
  return CreateResult::kRefused;
}

void ClearNonBlocking(int fd) {
  const int status_flags = ::fcntl(fd, F_GETFL);
  if (status_flags >= 0) ::fcntl(fd, F_SETFL, status_flags & ~O_NONBLOCK);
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

HeldFile::~HeldFile() {
  if (fd_ >= 0) system_calls::Close(fd_);
}

void HeldFile::Hold(std::string_view name) {
  if (fd_ >= 0) system_calls::Close(fd_);
  fd_ = -1;
  identity_ = {};
  if (HasNul(name)) return;
  // O_PATH opens no device, FIFO or file for reading: holding has no effect on it.
  const int fd = system_calls::Open(HostPath(name).c_str(), O_PATH);
  if (fd < 0) return;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    system_calls::Close(fd);
    return;
  }
  fd_ = fd;
  identity_ = IdentityFromStat(st);
}

InputFile::~InputFile() {
  if (fd_ >= 0) system_calls::Close(fd_);
}

int InputFile::Open(std::string_view name) {
  if (HasNul(name)) return ENOENT;
  // O_NONBLOCK keeps a FIFO without a writer from holding the open; it is cleared
  // once the file is open, and WaitForWriter waits for the writer.
  const int fd = system_calls::Open(HostPath(name).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return errno;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    system_calls::Close(fd);
    return error;
  }
  if (S_ISDIR(st.st_mode)) {
    system_calls::Close(fd);
    return EISDIR;
  }
  if (!S_ISREG(st.st_mode)) ClearNonBlocking(fd);
  fd_ = fd;
  size_ = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : kUntilEnd;
  identity_ = IdentityFromStat(st);
  is_fifo_ = S_ISFIFO(st.st_mode);
  wait_refused_ = false;
  return 0;
}

bool InputFile::WaitForWriter(const InputFile* earlier) {
  if (!is_fifo_) return true;
  // Until a writer first opens it, a FIFO reads as ended. poll() shows a hang-up
  // only for a writer that came after the descriptor polled was opened, so the
  // earliest open is watched; data or a hang-up means a writer has been there.
  const bool same_fifo = earlier != nullptr && earlier->IsOpen() && earlier->identity_ == identity_;
  pollfd writer_seen{same_fifo ? earlier->fd_ : fd_, POLLIN, 0};
  while (::poll(&writer_seen, 1, -1) < 0) {
    // Read now, the FIFO would seem to have ended before its writer came.
    if (errno != EINTR) {
      wait_refused_ = true;
      return false;
    }
  }
  return true;
}

std::ptrdiff_t InputFile::Read(char* buffer, std::size_t n) {
  if (wait_refused_) {
    errno = EIO;
    return -1;
  }
  return system_calls::Read(fd_, buffer, n);
}

bool InputFile::Close() {
  const int fd = fd_;
  fd_ = -1;
  return system_calls::Close(fd);
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) system_calls::Close(fd_);
}

CreateResult OutputFile::Create(std::string_view name, const CreateOptions& options) {
  identity_ = {};
  if (HasNul(name)) return CreateResult::kRefused;
  const std::string path = HostPath(name);
  if (options.is_private) return CreatePrivate(path, options);

  const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NOCTTY;
  // Most message files are new: a file made here cannot be a protected one, nor need cutting.
  int fd = system_calls::Open(path.c_str(), flags | O_EXCL, 0666);
  if (fd >= 0) {
    fd_ = fd;
    return CreateResult::kCreated;
  }
  // Not truncated at open: an existing file is checked first. Non-blocking, so that
  // a FIFO without a reader is refused instead of waiting for one.
  if (errno == EEXIST) fd = system_calls::Open(path.c_str(), flags | O_NONBLOCK, 0666);
  if (fd < 0) return RefusalOfName(path, options);
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    system_calls::Close(fd);
    return CreateResult::kFailedAfterOpen;
  }
  if (IsProtected(IdentityFromStat(st), options)) {
    system_calls::Close(fd);
    return CreateResult::kIsProtected;
  }
  if (!IsOwnSingleFile(st) || IsReadOnly(st)) {
    system_calls::Close(fd);
    return CreateResult::kRefused;
  }
  if (st.st_size != 0 && ::ftruncate(fd, 0) != 0) {
    system_calls::Close(fd);
    return CreateResult::kFailedAfterOpen;
  }
  fd_ = fd;
  return CreateResult::kCreated;
}

CreateResult OutputFile::CreatePrivate(const std::string& path, const CreateOptions& options) {
  // Nothing is cut before the lock is held: a file that another run is still
  // writing is left as it is. Another run may also erase the file between our
  // open and our lock; the lock then holds a file that no longer bears the name,
  // and the open is tried again.
  const int flags = O_RDWR | O_APPEND | O_NOFOLLOW | O_NOCTTY;
  for (int attempt = 0; attempt < 8; ++attempt) {
    int fd = system_calls::Open(path.c_str(), flags | O_CREAT | O_EXCL, 0600);
    const bool made_here = fd >= 0;
    if (!made_here && errno == EEXIST) {
      fd = system_calls::Open(path.c_str(), flags);
      if (fd < 0 && errno == ENOENT) continue;
    }
    if (fd < 0) return RefusalOfName(path, options);
    CreateResult refusal = CreateResult::kCreated;
    struct stat st;
    if (::fstat(fd, &st) != 0) {
      refusal = CreateResult::kFailedAfterOpen;
    } else if (IsProtected(IdentityFromStat(st), options)) {
      refusal = CreateResult::kIsProtected;
    } else if (st.st_uid != ::geteuid()) {
      refusal = CreateResult::kOtherOwner;
    } else if (!IsOwnSingleFile(st) || (!made_here && IsReadOnly(st))) {
      refusal = CreateResult::kRefused;
    } else if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      refusal = errno == EWOULDBLOCK ? CreateResult::kInUse : CreateResult::kFailedAfterOpen;
    }
    if (refusal != CreateResult::kCreated) {
      system_calls::Close(fd);
      return refusal;
    }
    struct stat named;
    if (::lstat(path.c_str(), &named) != 0 || IdentityFromStat(named) != IdentityFromStat(st)) {
      system_calls::Close(fd);
      continue;
    }
    // The umask must not loosen, or tighten, a scratch file's mode; where the file
    // system holds none, the file stays as private as the mount makes it.
    if ((st.st_size != 0 && ::ftruncate(fd, 0) != 0) || !system_calls::GiveMode(fd, st.st_mode, 0600)) {
      system_calls::Close(fd);
      return CreateResult::kFailedAfterOpen;
    }
    fd_ = fd;
    identity_ = IdentityFromStat(st);
    return CreateResult::kCreated;
  }
  return CreateResult::kInUse;
}

bool OutputFile::Write(const char* data, std::size_t n) { return system_calls::WriteAll(fd_, data, n); }

bool OutputFile::Truncate() { return ::ftruncate(fd_, 0) == 0; }

std::ptrdiff_t OutputFile::ReadBack(char* buffer, std::size_t n, std::uint64_t offset) {
  return system_calls::ReadAt(fd_, buffer, n, offset);
}

ContentStamp OutputFile::Stamp() const {
  struct stat st;
  if (::fstat(fd_, &st) != 0) return {};
  return ContentStampFromStat(st);
}

bool OutputFile::Close() {
  const int fd = fd_;
  fd_ = -1;
  return system_calls::Close(fd);
}

bool Erase(std::string_view name, const FileIdentity& only) {
  if (HasNul(name)) return false;
  const std::string path = HostPath(name);
  struct stat st;
  if (only.valid && ::lstat(path.c_str(), &st) == 0 && IdentityFromStat(st) != only) return true;
  return ::unlink(path.c_str()) == 0;
}

}  // namespace platform
