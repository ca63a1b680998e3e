// Binary OS/2 profiles: validated on every read, always replaced or created as a whole canonical file.
#include "platform/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <unordered_set>

#include "platform/files.h"
#include "platform/profile_format.h"
#include "platform/stat_identity.h"
#include "platform/system_calls.h"

namespace platform {
namespace profile_format {
namespace {

constexpr std::uint32_t kSignature = 0xFFFFFFFFu;
constexpr std::size_t kApplicationRecordSize = 20;
constexpr std::size_t kKeyRecordSize = 24;
constexpr std::uint64_t kMaxLength16 = 0xFFFFu;
constexpr std::uint64_t kMaxOffset = 0xFFFFFFFFu;

// Callers check the bounds first.
std::uint16_t U16(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    static_cast<unsigned char>(bytes[at + 1]) << 8);
}

std::uint32_t U32(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint32_t>(U16(bytes, at)) |
         static_cast<std::uint32_t>(U16(bytes, at + 2)) << 16;
}

void PutU16(std::string& out, std::uint64_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void PutU32(std::string& out, std::uint64_t value) {
  PutU16(out, value & 0xFFFF);
  PutU16(out, (value >> 16) & 0xFFFF);
}

class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}

  // A record must lie past the header, wholly inside the file, and be reached only once:
  // a link back to an earlier record would otherwise loop for ever.
  bool ClaimRecord(std::uint32_t offset, std::size_t size) {
    if (offset < kHeaderSize || !Inside(offset, size)) return false;
    return reached_.insert(offset).second;
  }

  std::optional<std::string> Name(std::uint16_t length, std::uint16_t copy, std::uint32_t offset) const {
    if (length != copy || length < 1 || !Inside(offset, length)) return std::nullopt;
    std::string_view name = bytes_.substr(offset, length - 1u);
    if (bytes_[offset + length - 1u] != '\0' || name.find('\0') != std::string_view::npos) {
      return std::nullopt;
    }
    return std::string(name);
  }

  std::optional<std::string> Value(std::uint16_t length, std::uint16_t copy, std::uint32_t offset) const {
    if (length != copy || !Inside(offset, length)) return std::nullopt;
    return std::string(bytes_.substr(offset, length));
  }

 private:
  bool Inside(std::uint64_t offset, std::uint64_t size) const {
    return offset <= bytes_.size() && size <= bytes_.size() - offset;
  }

  std::string_view bytes_;
  std::unordered_set<std::uint32_t> reached_;
};

}  // namespace

std::optional<Contents> Parse(std::string_view bytes) {
  if (bytes.size() < kHeaderSize || U32(bytes, 0) != kSignature ||
      U32(bytes, 8) != static_cast<std::uint64_t>(bytes.size())) {
    return std::nullopt;
  }
  Reader reader(bytes);
  Contents contents;
  std::uint32_t application = U32(bytes, 4);
  // OS/2 writes the file size here when there are no applications.
  if (application == bytes.size()) application = 0;
  while (application != 0) {
    if (!reader.ClaimRecord(application, kApplicationRecordSize)) return std::nullopt;
    const std::size_t at = application;
    std::optional<std::string> name = reader.Name(U16(bytes, at + 12), U16(bytes, at + 14), U32(bytes, at + 16));
    if (!name) return std::nullopt;
    Application& entry = contents.emplace_back(Application{std::move(*name), {}});
    for (std::uint32_t key = U32(bytes, at + 4); key != 0;) {
      if (!reader.ClaimRecord(key, kKeyRecordSize)) return std::nullopt;
      const std::size_t k = key;
      std::optional<std::string> key_name = reader.Name(U16(bytes, k + 8), U16(bytes, k + 10), U32(bytes, k + 12));
      std::optional<std::string> value = reader.Value(U16(bytes, k + 16), U16(bytes, k + 18), U32(bytes, k + 20));
      if (!key_name || !value) return std::nullopt;
      entry.keys.push_back(Key{std::move(*key_name), std::move(*value)});
      key = U32(bytes, k);
    }
    application = U32(bytes, at);
  }
  return contents;
}

std::optional<std::string> Serialize(const Contents& contents) {
  auto storable_name = [](const std::string& name) {
    return name.size() + 1 <= kMaxLength16 && name.find('\0') == std::string::npos;
  };
  std::uint64_t total = kHeaderSize;
  for (const Application& application : contents) {
    if (!storable_name(application.name)) return std::nullopt;
    total += kApplicationRecordSize + application.name.size() + 1;
    for (const Key& key : application.keys) {
      if (!storable_name(key.name) || key.value.size() > kMaxLength16) return std::nullopt;
      total += kKeyRecordSize + key.name.size() + 1 + key.value.size();
    }
    if (total > kMaxOffset) return std::nullopt;
  }

  std::string out;
  out.reserve(total);
  PutU32(out, kSignature);
  PutU32(out, kHeaderSize);
  PutU32(out, total);
  PutU32(out, 0);
  PutU32(out, 0);
  for (std::size_t a = 0; a < contents.size(); ++a) {
    const Application& application = contents[a];
    const std::uint64_t record = out.size();
    const std::uint64_t name_length = application.name.size() + 1;
    std::uint64_t end = record + kApplicationRecordSize + name_length;
    const std::uint64_t first_key = application.keys.empty() ? 0 : end;
    for (const Key& key : application.keys) end += kKeyRecordSize + key.name.size() + 1 + key.value.size();
    PutU32(out, a + 1 < contents.size() ? end : 0);
    PutU32(out, first_key);
    PutU32(out, 0);
    PutU16(out, name_length);
    PutU16(out, name_length);
    PutU32(out, record + kApplicationRecordSize);
    out.append(application.name).push_back('\0');
    for (std::size_t k = 0; k < application.keys.size(); ++k) {
      const Key& key = application.keys[k];
      const std::uint64_t key_record = out.size();
      const std::uint64_t key_name_length = key.name.size() + 1;
      const std::uint64_t key_end = key_record + kKeyRecordSize + key_name_length + key.value.size();
      PutU32(out, k + 1 < application.keys.size() ? key_end : 0);
      PutU32(out, 0);
      PutU16(out, key_name_length);
      PutU16(out, key_name_length);
      PutU32(out, key_record + kKeyRecordSize);
      PutU16(out, key.value.size());
      PutU16(out, key.value.size());
      PutU32(out, key_record + kKeyRecordSize + key_name_length);
      out.append(key.name).push_back('\0');
      out.append(key.value);
    }
  }
  return out;
}

void SetValue(Contents& contents, std::string_view application, std::string_view key,
              std::string_view value) {
  auto entry = std::find_if(contents.begin(), contents.end(),
                            [&](const Application& a) { return a.name == application; });
  if (entry == contents.end()) {
    entry = contents.insert(contents.end(), Application{std::string(application), {}});
  }
  auto found = std::find_if(entry->keys.begin(), entry->keys.end(),
                            [&](const Key& k) { return k.name == key; });
  if (found == entry->keys.end()) {
    entry->keys.push_back(Key{std::string(key), std::string(value)});
  } else {
    found->value.assign(value);
  }
}

}  // namespace profile_format

namespace {

FileVersion VersionFromStat(const struct stat& st) {
  return FileVersion{IdentityFromStat(st), ContentStampFromStat(st)};
}

// Reads the profile file open at fd into bytes; info describes the file as it was
// before the first byte was read. Returns 0 or an error code.
int ReadProfileFile(int fd, std::string& bytes, struct stat& info) {
  if (fstat(fd, &info) != 0) return errno;
  if (!S_ISREG(info.st_mode)) return S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
  // Read-only, as a message file is: kept so even for a user whom the system would let write.
  if ((info.st_mode & 0222) == 0) return EACCES;
  bytes.clear();
  char buffer[8192];
  for (;;) {
    const std::ptrdiff_t n = system_calls::Read(fd, buffer, sizeof buffer);
    if (n < 0) return errno;
    if (n == 0) return 0;
    // No valid profile is longer than its 32-bit length field can say.
    if (bytes.size() + static_cast<std::size_t>(n) > 0xFFFFFFFFu) return EFBIG;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

// Opens the directory that path leads through and looks at the last name in it,
// without following a link: true when that is the file described by expected, or,
// with expected null, when nothing is there.
bool OpenPlace(const std::string& path, const struct stat* expected, int& directory, std::string& name) {
  const std::size_t slash = path.rfind('/');
  name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return false;
  directory = system_calls::Open(slash == std::string::npos ? "." : path.substr(0, slash + 1).c_str(),
                                 O_PATH | O_DIRECTORY);
  if (directory < 0) return false;
  struct stat there {};
  const bool found = fstatat(directory, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0;
  const bool ok = expected ? found && IdentityFromStat(there) == IdentityFromStat(*expected)
                           : !found && errno == ENOENT;
  if (!ok) system_calls::Close(directory);
  return ok;
}

// Where the file that the open of path reached (fd, described by file) is to be
// replaced: under path itself, unless path ends in a link; then where the system
// reports the file to be. False when that report does not lead back to this very
// file (it was deleted or renamed meanwhile, or lies beyond this process's root),
// which is then replaced nowhere.
bool LocateOpenFile(const std::string& path, int fd, const struct stat& file, int& directory,
                    std::string& name) {
  if (OpenPlace(path, &file, directory, name)) return true;
  char link[32];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  std::string reached(4096, '\0');
  const ssize_t n = readlink(link, reached.data(), reached.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= reached.size() || reached.front() != '/') return false;
  reached.resize(static_cast<std::size_t>(n));
  return OpenPlace(reached, &file, directory, name);
}

// For a name at which the system's open found nothing: the directory the name
// leads to and the file's name in it, or false when no profile may be created
// there: the name is a symbolic link to nothing (writing through it would create
// a file nobody checked), or the directory is missing or not writable (reported
// here, as a file that cannot be created was before).
bool LocateNewFile(const std::string& path, int& directory, std::string& name) {
  if (!OpenPlace(path, nullptr, directory, name)) return false;
  if (faccessat(directory, ".", W_OK | X_OK, AT_EACCESS) == 0) return true;
  system_calls::Close(directory);
  return false;
}

// Creates a file of a new name in directory, for writing; -1 when none can be made.
int CreateTemporary(int directory, unsigned mode, std::string& name) {
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "%lx-%x", static_cast<unsigned long>(getpid()), counter++);
    name = std::string(".profile-") + suffix;
    const int fd = system_calls::OpenAt(directory, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Writes bytes into the new file open at fd, named name in directory, flushes it
// to disk and closes it; returns which file it is, or nothing when it could not be
// made whole, and then removes it again while the name still holds it (the name
// was made by this run a moment before). A file that replaces old gets its owner
// and permission bits.
std::optional<FileIdentity> FillNewFile(int directory, const std::string& name, int fd, std::string_view bytes,
                                        const struct stat* old) {
  struct stat info {};
  const bool made = fstat(fd, &info) == 0;
  bool ok = made && system_calls::WriteAll(fd, bytes.data(), bytes.size());
  if (ok && old) {
    // Owner and mode are set after the write, which would clear a set-user-ID or set-group-ID bit.
    const bool same_owner = old->st_uid == geteuid() && old->st_gid == getegid();
    if (!same_owner && fchown(fd, old->st_uid, old->st_gid) != 0) {
      // A writer that may not give files away still replaces the profile, as any editor would.
    }
    ok = system_calls::GiveMode(fd, info.st_mode, old->st_mode & 07777);
  }
  ok = ok && fsync(fd) == 0;
  ok = system_calls::Close(fd) && ok;
  if (ok) return IdentityFromStat(info);
  struct stat there {};
  if (!made || (fstatat(directory, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
                IdentityFromStat(there) == IdentityFromStat(info))) {
    unlinkat(directory, name.c_str(), 0);
  }
  return std::nullopt;
}

// Writes bytes into a new file in directory, named in name. A new profile gets
// mode 0666 less umask, as any new file.
std::optional<FileIdentity> WriteTemporary(int directory, std::string_view bytes, const struct stat* old,
                                           std::string& name) {
  const int fd = CreateTemporary(directory, old ? 0600 : 0666, name);
  if (fd < 0) return std::nullopt;
  return FillNewFile(directory, name, fd, bytes, old);
}

enum class Placing { kPlaced, kRefused, kNotSupported };

// Gives the file temporary the name unless something holds that name already.
Placing PlaceWithoutReplacing(int directory, const std::string& temporary, const std::string& name) {
  if (renameat2(directory, temporary.c_str(), directory, name.c_str(), RENAME_NOREPLACE) == 0) {
    return Placing::kPlaced;
  }
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return Placing::kRefused;
  // A file system that cannot rename without replacing still refuses a second link to a taken name.
  if (linkat(directory, temporary.c_str(), directory, name.c_str(), 0) == 0) {
    unlinkat(directory, temporary.c_str(), 0);
    return Placing::kPlaced;
  }
  // FAT and Windows shares have no hard links either.
  return errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS ? Placing::kNotSupported : Placing::kRefused;
}

// Creates name, which must not exist yet, and writes bytes into it: for a new
// profile where no file can take a name without replacing what holds it. There is
// no older file to lose.
std::optional<FileIdentity> WriteInPlace(int directory, const std::string& name, std::string_view bytes) {
  const int fd = system_calls::OpenAt(directory, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY, 0666);
  if (fd < 0) return std::nullopt;
  return FillNewFile(directory, name, fd, bytes, nullptr);
}

// Whether the profile's name still holds the very file read at open, with the
// same bytes: identity, size and times alone miss a change within one tick of the
// file system's clock (a whole second on some). `now` receives the file's state.
bool StillAsRead(const Profile& profile, struct stat& now) {
  const int fd = system_calls::OpenAt(profile.directory(), profile.file_name().c_str(),
                                      O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  std::string bytes;
  const int error = ReadProfileFile(fd, bytes, now);
  system_calls::Close(fd);
  return error == 0 && VersionFromStat(now) == profile.version() && bytes == profile.bytes();
}

// A rename or link is durable only once its directory is synced.
void SyncDirectory(int directory) {
  const int fd = system_calls::OpenAt(directory, ".", O_RDONLY | O_DIRECTORY);
  if (fd >= 0) {
    fsync(fd);
    system_calls::Close(fd);
  }
}

// Puts bytes in the profile's place through a fresh file in the same directory, so
// that a reader sees either the old profile or the new one: in place of the file
// read (old), only while it is still there unchanged, or, when there was none,
// only if the name is still free. Returns the new file as placed.
std::optional<FileVersion> ReplaceFile(Profile& profile, std::string_view bytes, const struct stat* old) {
  const int directory = profile.directory();
  const std::string& name = profile.file_name();
  std::string temporary;
  std::optional<FileIdentity> written = WriteTemporary(directory, bytes, old, temporary);
  if (!written) return std::nullopt;
  if (profile.before_replace) profile.before_replace();
  Placing placing = Placing::kRefused;
  if (old) {
    // Another program may have replaced the file, or rewritten it in place, while
    // the new one was being written: checked as late as can be.
    struct stat now {};
    if (StillAsRead(profile, now) && renameat(directory, temporary.c_str(), directory, name.c_str()) == 0) {
      placing = Placing::kPlaced;
    }
  } else {
    placing = PlaceWithoutReplacing(directory, temporary, name);
  }
  if (placing != Placing::kPlaced) {
    unlinkat(directory, temporary.c_str(), 0);
    if (placing == Placing::kRefused) return std::nullopt;
    written = WriteInPlace(directory, name, bytes);
    if (!written) return std::nullopt;
  }
  SyncDirectory(directory);
  // Taken after the move, which sets the change time on most file systems. When the
  // name no longer holds the file placed, no file matches the version kept, and a
  // later write through this profile is refused.
  struct stat placed {};
  if (fstatat(directory, name.c_str(), &placed, AT_SYMLINK_NOFOLLOW) != 0 ||
      IdentityFromStat(placed) != *written) {
    return FileVersion{*written, ContentStamp{}};
  }
  return VersionFromStat(placed);
}

}  // namespace

Profile::~Profile() { system_calls::Close(directory_); }

std::unique_ptr<Profile> PrfOpenProfile(std::string_view name) {
  if (name.find('\0') != std::string_view::npos) return nullptr;
  const std::string path = HostPath(name);
  int directory = -1;
  std::string file_name;
  // As any program opens a name, so that every refusal of the system holds.
  // O_NONBLOCK so that a FIFO in the profile's place cannot hang the open.
  const int fd = system_calls::Open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    if (errno != ENOENT || !LocateNewFile(path, directory, file_name)) return nullptr;
    return std::make_unique<Profile>(directory, std::move(file_name), FileVersion{}, std::string());
  }
  std::string bytes;
  struct stat info {};
  const bool ok = ReadProfileFile(fd, bytes, info) == 0 && profile_format::Parse(bytes) &&
                  LocateOpenFile(path, fd, info, directory, file_name);
  system_calls::Close(fd);
  if (!ok) return nullptr;
  return std::make_unique<Profile>(directory, std::move(file_name), VersionFromStat(info), std::move(bytes));
}

bool PrfWriteProfileString(Profile& profile, std::string_view application, std::string_view key,
                           std::string_view text) {
  // A C string cannot carry an inner NUL; storing one would cut the value short for readers.
  if (text.find('\0') != std::string_view::npos) return false;
  profile_format::Contents contents;
  struct stat old {};
  const bool exists = profile.version().file.valid;
  if (exists) {
    // The new file is made from what was read at open; the file must still hold just that.
    if (!StillAsRead(profile, old)) return false;
    std::optional<profile_format::Contents> read = profile_format::Parse(profile.bytes());
    if (!read) return false;
    contents = std::move(*read);
  }
  std::string value(text);
  value.push_back('\0');
  profile_format::SetValue(contents, application, key, value);
  std::optional<std::string> out = profile_format::Serialize(contents);
  if (!out) return false;
  const std::optional<FileVersion> written = ReplaceFile(profile, *out, exists ? &old : nullptr);
  if (!written) return false;
  profile.SetWritten(*written, std::move(*out));
  return true;
}

}  // namespace platform
