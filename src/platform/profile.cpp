// Binary OS/2 profiles: validated on every read, always replaced as a whole canonical file.
#include "platform/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <unordered_set>
#include <vector>

#include "platform/files.h"
#include "platform/profile_format.h"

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

// Returns 0 or an error code; ENOENT only when nothing is there.
int ReadWholeFile(const std::string& path, std::string& bytes, struct stat& info) {
  // O_NONBLOCK so that a FIFO in the profile's place cannot hang the open.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno;
  int error = 0;
  if (fstat(fd, &info) != 0) {
    error = errno;
  } else if (!S_ISREG(info.st_mode)) {
    error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
  } else {
    bytes.clear();
    char buffer[8192];
    for (;;) {
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error = errno;
        break;
      }
      if (n == 0) break;
      // No valid profile is longer than its 32-bit length field can say.
      if (bytes.size() + static_cast<std::size_t>(n) > 0xFFFFFFFFu) {
        error = EFBIG;
        break;
      }
      bytes.append(buffer, static_cast<std::size_t>(n));
    }
  }
  close(fd);
  return error;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Returns 0 or an error code; EEXIST when something appeared there meanwhile.
int CreateEmptyProfile(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  const std::optional<std::string> empty = profile_format::Serialize({});
  bool ok = WriteAll(fd, *empty) && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  if (ok) return 0;
  unlink(path.c_str());
  return EIO;
}

// Puts bytes in place of the file at path through a fresh file in the same
// directory, so that a reader sees either the old profile or the new one.
bool ReplaceFile(const std::string& path, std::string_view bytes, const struct stat& old) {
  // Through a symbolic link the target is replaced, and the link stays.
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return false;
  const std::string target(resolved);
  std::free(resolved);

  const std::string directory = target.substr(0, target.rfind('/') + 1);
  std::vector<char> temporary(directory.begin(), directory.end());
  const std::string_view pattern = ".profile-XXXXXX";
  temporary.insert(temporary.end(), pattern.begin(), pattern.end());
  temporary.push_back('\0');

  const int fd = mkstemp(temporary.data());
  if (fd < 0) return false;
  // Owner and mode are set after the write, which would clear a set-user-ID or set-group-ID bit.
  bool ok = WriteAll(fd, bytes);
  const bool same_owner = old.st_uid == geteuid() && old.st_gid == getegid();
  if (ok && !same_owner && fchown(fd, old.st_uid, old.st_gid) != 0) {
    // A writer that may not give files away still replaces the profile, as any editor would.
  }
  ok = ok && fchmod(fd, old.st_mode & 07777) == 0 && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  ok = ok && rename(temporary.data(), target.c_str()) == 0;
  if (!ok) {
    unlink(temporary.data());
    return false;
  }
  // The rename itself is durable only once the directory is synced.
  const int directory_fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory_fd >= 0) {
    fsync(directory_fd);
    close(directory_fd);
  }
  return true;
}

}  // namespace

std::unique_ptr<Profile> PrfOpenProfile(std::string_view name) {
  if (name.find('\0') != std::string_view::npos) return nullptr;
  const std::string path = HostPath(name);
  // A second round only when another process created the file between our read and create.
  for (int round = 0; round < 2; ++round) {
    std::string bytes;
    struct stat info {};
    int error = ReadWholeFile(path, bytes, info);
    if (error == 0) {
      if (!profile_format::Parse(bytes)) return nullptr;
      return std::make_unique<Profile>(path);
    }
    if (error != ENOENT) return nullptr;
    error = CreateEmptyProfile(path);
    if (error == 0) return std::make_unique<Profile>(path);
    if (error != EEXIST) return nullptr;
  }
  return nullptr;
}

bool PrfWriteProfileString(Profile& profile, std::string_view application, std::string_view key,
                           std::string_view text) {
  // A C string cannot carry an inner NUL; storing one would cut the value short for readers.
  if (text.find('\0') != std::string_view::npos) return false;
  std::string bytes;
  struct stat info {};
  if (ReadWholeFile(profile.host_path(), bytes, info) != 0) return false;
  std::optional<profile_format::Contents> contents = profile_format::Parse(bytes);
  if (!contents) return false;
  std::string value(text);
  value.push_back('\0');
  profile_format::SetValue(*contents, application, key, value);
  const std::optional<std::string> out = profile_format::Serialize(*contents);
  return out && ReplaceFile(profile.host_path(), *out, info);
}

}  // namespace platform
