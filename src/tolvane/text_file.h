// A named text file: read line by line, or created and written line by line with
// CR LF line ends. Failures that end the run are raised here.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "platform/files.h"
#include "tolvane/bounded_string.h"
#include "tolvane/line_reader.h"

namespace tolvane {

class TextFile {
 public:
  static constexpr std::size_t kReadBlock = 1 << 20;
  static constexpr std::size_t kWriteBlock = 1 << 18;

  explicit TextFile(std::size_t read_block = kReadBlock);

  // Gives the file its name; touches no file.
  void Name(const BoundedString& name) { name_ = name; }

  // Creates an empty file under the name, replacing one of that name.
  void CreateOrReplace(const platform::CreateOptions& options);
  // Lets this file read back what `writer` has just written and closed under the
  // same name straight from memory, without opening it again.
  void ReadsBackFrom(const TextFile& writer) { read_back_from_ = &writer; }
  // Returns 0, or the system's error code; never ends the run.
  int OpenForReading();
  void ReadLine(BoundedString& line) {
    if (!reader_.ReadLine(line)) RaiseInOutError();
  }
  bool EndOfData() const { return reader_.AtEndOfData(); }
  // The line and CR LF go to the write block; the block is written out when full.
  void WriteLine(const BoundedString& line) {
    if (write_used_ + line.Length() + 2 > kWriteBlock) Flush();
    char* out = write_block_.get() + write_used_;
    CopyWide(out, line.View().data(), line.Length());
    out[line.Length()] = '\r';
    out[line.Length() + 1] = '\n';
    write_used_ += line.Length() + 2;
    written_since_create_ += line.Length() + 2;
  }
  // Reading back from memory (ReadsBackFrom), copies every line not yet read to
  // `to` at once, leaving this file at its end of data; otherwise does nothing.
  void CopyRestReadBack(TextFile& to);
  // For a private file made by CreateOrReplace: which file it is.
  const platform::FileIdentity& CreatedFileIdentity() const { return output_.Identity(); }
  // Writes out whatever is still held, then closes.
  void Close();
  // Deletes the file that bears the name.
  void Erase();
  // Lets go of a scratch file kept open after its close.
  void ReleaseKeptFile();

 private:
  class Source : public ByteSource {
   public:
    std::ptrdiff_t Read(char* buffer, std::size_t n) override { return file.Read(buffer, n); }
    platform::InputFile file;
  };

  void Flush();
  // Bytes that are already whole lines with their CR LF.
  void WriteLineBytes(std::string_view bytes);
  [[noreturn]] static void RaiseInOutError();
  // True when the file of that name was last written by this text file, is closed,
  // and all of it is still in the write block.
  bool HoldsWholeClosedFile(const BoundedString& name) const;

  BoundedString name_;
  Source input_;
  LineReader reader_;
  bool reading_from_memory_ = false;
  const TextFile* read_back_from_ = nullptr;

  platform::OutputFile output_;
  std::unique_ptr<char[]> write_block_;  // made at the first create, then reused
  std::size_t write_used_ = 0;
  std::size_t written_since_create_ = 0;
  // A scratch file is made anew many times in a run: once closed, its descriptor is
  // kept, so that making it anew is a cut to size 0 rather than a new open.
  bool keep_after_close_ = false;
  bool kept_ = false;
  BoundedString kept_name_;
  bool kept_whole_in_memory_ = false;
};

}  // namespace tolvane
