// Files as the program asks for them: names held with "\" separators, opened
// read-only, or created with a check that no file being read is ever replaced.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The name as the file system takes it: every "\" given as "/".
std::string HostPath(std::string_view name);

// Which file a name stands for (device and inode); empty when nothing is there.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool valid = false;
  bool operator==(const FileIdentity&) const = default;
};

// Follows symbolic links, like an open of the name would.
FileIdentity IdentityOf(std::string_view name);

// Holds on to the file that a name stands for (links followed) without opening
// it for reading or writing. A deleted file's identity may pass to a file made
// later; a held one's cannot, so it stands for that very file for as long as held.
class HeldFile {
 public:
  HeldFile() = default;
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  ~HeldFile();

  // Lets go of any file held before; holds nothing when nothing is there.
  void Hold(std::string_view name);
  const FileIdentity& Identity() const { return identity_; }

 private:
  int fd_ = -1;
  FileIdentity identity_;
};

// What changes with a file's content: its size, and its modification and change
// times. Empty when the system does not tell.
struct ContentStamp {
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;
  bool valid = false;
  bool operator==(const ContentStamp&) const = default;
};

// A file open for reading.
class InputFile {
 public:
  // The size of a file that is not a regular file (a pipe, a FIFO, a device):
  // it is read until the system says it has ended.
  static constexpr std::uint64_t kUntilEnd = ~std::uint64_t{0};

  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  // Returns 0 or the system's error code. A directory is refused. A FIFO is
  // opened at once, whether a writer has opened it or not.
  int Open(std::string_view name);
  // A FIFO is waited for until a writer has opened it, as any reader of a FIFO
  // does; its data then reads to its end. `earlier`, when it is an open of the
  // same FIFO made before this one, is watched instead: a writer that has come
  // and gone since then counts too. Anything else is not waited for. False when
  // the system refuses the wait; every read is then refused.
  bool WaitForWriter(const InputFile* earlier = nullptr);
  // Reads up to n bytes; 0 at the end, -1 when the system refuses the read.
  std::ptrdiff_t Read(char* buffer, std::size_t n);
  // Returns false when the system refuses the close.
  bool Close();

  bool IsOpen() const { return fd_ >= 0; }
  // A regular file's size when it was opened, or kUntilEnd.
  std::uint64_t Size() const { return size_; }
  // Which file was opened, taken from the open file itself.
  const FileIdentity& Identity() const { return identity_; }

 private:
  int fd_ = -1;
  std::uint64_t size_ = 0;
  FileIdentity identity_;
  bool is_fifo_ = false;
  bool wait_refused_ = false;
};

enum class CreateResult {
  kCreated,
  kRefused,          // the system refused, or the file in the way must not be written
  kIsProtected,      // the name stands for a file that must not be replaced
  kFailedAfterOpen,  // a step after the open failed
  kInUse,            // a private file that another run holds
  kOtherOwner,       // a private file that belongs to another user
};

struct CreateOptions {
  // Files that must never be replaced, such as the files being read and the
  // profile. An empty identity stands for no file.
  std::array<FileIdentity, 3> protect;
  // Scratch files: a regular file of mode 0600, owned by this user, never made
  // through a symbolic link, held with an exclusive lock against other runs for
  // as long as it stays open, open for reading back too, and every write
  // appended, so that a file cut to size 0 is filled again from its start.
  bool is_private = false;
};

// A file created or replaced for writing, never through a symbolic link. Writes
// go straight to the system; buffering is the caller's.
class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  CreateResult Create(std::string_view name, const CreateOptions& options);
  // Writes all n bytes; false when the system refuses.
  bool Write(const char* data, std::size_t n);
  // Cuts the file to size 0.
  bool Truncate();
  // Reads back from a private file what was written to it, from the given offset.
  std::ptrdiff_t ReadBack(char* buffer, std::size_t n, std::uint64_t offset);
  // The open file's content stamp, whatever name it has now.
  ContentStamp Stamp() const;
  bool Close();
  bool IsOpen() const { return fd_ >= 0; }
  // Of the private file last created: which file it is.
  const FileIdentity& Identity() const { return identity_; }

 private:
  CreateResult CreatePrivate(const std::string& path, const CreateOptions& options);

  int fd_ = -1;
  FileIdentity identity_;
};

// Deletes the file of that name; false when the system refuses. With `only` given,
// a file of that name that is another file is left alone, as if erased.
bool Erase(std::string_view name, const FileIdentity& only = {});

}  // namespace platform
