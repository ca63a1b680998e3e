// Files as the program asks for them: names held with "\" separators, opened
// read-only or created with a check that the folder being read is never replaced.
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

// A file open for reading; its size is fixed when it is opened.
class InputFile {
 public:
  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  // Returns 0 or the system's error code. A directory is refused.
  int Open(std::string_view name);
  // Reads up to n bytes; 0 at the end, -1 when the system refuses the read.
  std::ptrdiff_t Read(char* buffer, std::size_t n);
  // Returns false when the system refuses the close.
  bool Close();

  bool IsOpen() const { return fd_ >= 0; }
  std::uint64_t Size() const { return size_; }

 private:
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

enum class CreateResult { kCreated, kRefused, kIsProtected, kFailedAfterOpen };

struct CreateOptions {
  // Files that must never be replaced, such as the files being read. An empty
  // identity stands for no file.
  std::array<FileIdentity, 2> protect;
  // Scratch files: mode 0600, never through a symbolic link, and every write
  // appended, so that a file cut to size 0 is filled again from its start.
  bool is_private = false;
};

// A file created or replaced for writing. Writes go straight to the system;
// buffering is the caller's.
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
  bool Close();
  bool IsOpen() const { return fd_ >= 0; }
  // Of the file last created: whether it is a regular file (not a device or a
  // FIFO), and for a private file which file it is.
  bool IsRegularFile() const { return regular_; }
  const FileIdentity& Identity() const { return identity_; }

 private:
  int fd_ = -1;
  bool regular_ = false;
  FileIdentity identity_;
};

// Deletes the file of that name; false when the system refuses.
bool Erase(std::string_view name);

}  // namespace platform
