// Reads a file line by line through one block buffer, holding only the current
// line: a line ends at CR, LF or CR LF, keeps at most 255 characters, and a Ctrl-Z
// ends a line or the data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "tolvane/bounded_string.h"

namespace tolvane {

// Where the reader's bytes come from.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to n bytes; 0 at the end; -1 when the read is refused.
  virtual std::ptrdiff_t Read(char* buffer, std::size_t n) = 0;
};

class LineReader {
 public:
  explicit LineReader(std::size_t block_size);

  // The size of a source that is read until it gives no more (a pipe).
  static constexpr std::uint64_t kUntilEnd = ~std::uint64_t{0};

  // Starts over on a source whose size is fixed now; nothing beyond it is read,
  // and a source that gives out before it counts as a refused read: data that
  // comes back short must never pass for the end of a message or of the folder.
  void Start(ByteSource& source, std::uint64_t size);

  // Starts over on bytes already in memory, which must outlive the reading.
  void StartOnBytes(const char* bytes, std::size_t size);

  // Reads the next line into `line`; false when the source refuses a read.
  bool ReadLine(BoundedString& line);

  // Started on bytes in memory: consumes and returns every byte not yet read.
  std::string_view TakeRestOfBytes() {
    const std::string_view rest(next_, static_cast<std::size_t>(end_ - next_));
    next_ = end_;
    return rest;
  }

  // The end-of-data mark is set, or every byte up to the size has been consumed.
  // With the block used up, the source is asked for more first: a pipe tells its
  // end only when read. A refused read is left for the next ReadLine to report.
  bool AtEndOfData() {
    if (next_ == end_ && unread_ != 0) Refill();
    return end_of_data_mark_ || (next_ == end_ && unread_ == 0);
  }

 private:
  enum : int { kEndOfFile = -1, kReadRefused = -2 };

  // The next byte without consuming it, or kEndOfFile / kReadRefused.
  int Peek() {
    if (next_ == end_ && !Refill()) return refused_ ? kReadRefused : kEndOfFile;
    return static_cast<unsigned char>(*next_);
  }
  bool Refill();
  bool Collect(BoundedString& line);
  bool SkipToNextLine();

  std::size_t block_size_;
  std::unique_ptr<char[]> block_;
  ByteSource* source_ = nullptr;
  const char* next_ = nullptr;
  const char* end_ = nullptr;
  std::uint64_t unread_ = 0;  // bytes of the file not yet in the block
  bool until_end_ = false;    // the source's size is not known
  bool end_of_data_mark_ = false;
  bool refused_ = false;
};

}  // namespace tolvane
