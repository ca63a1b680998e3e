// A named text file: read line by line, or created and written line by line with
// CR LF line ends. Failures that end the run are raised here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "tolvane/bounded_string.h"
#include "tolvane/content_check.h"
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
  // Makes this file read back what `writer` has just written and closed under the
  // same name from the writer itself (its block in memory, or the file it holds
  // open), never through a second lookup of the name.
  void ReadsBackFrom(TextFile& writer) { read_back_from_ = &writer; }
  // Makes this file, once opened, wait for a FIFO's writer, watching `earlier`
  // where it holds an earlier open of the same FIFO (see InputFile::WaitForWriter).
  void WaitsForWriterSince(const TextFile& earlier) { waits_since_ = &earlier; }
  // Returns 0, or the system's error code (kNotReadBack when the writer does
  // not hold the closed file of that name, or that file no longer holds exactly
  // what was written to it); never ends the run.
  int OpenForReading();
  static constexpr int kNotReadBack = -1;
  void ReadLine(BoundedString& line) {
    if (!reader_.ReadLine(line)) RaiseInOutError();
  }
  bool EndOfData() { return reader_.AtEndOfData(); }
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
  // For a file opened by OpenForReading: which file it is.
  const platform::FileIdentity& OpenedFileIdentity() const { return input_.file.Identity(); }
  // Writes out whatever is still held, then closes. Reading back from the
  // writer's file, fails when that file has changed since the reading began.
  void Close();
  // Deletes the file that bears the name; a scratch file is let go only after that.
  void Erase();
  // Lets go of a scratch file kept open after its close, and of its lock.
  void ReleaseKeptFile();

 private:
  class Source : public ByteSource {
   public:
    std::ptrdiff_t Read(char* buffer, std::size_t n) override { return file.Read(buffer, n); }
    platform::InputFile file;
  };
  // A block that a scratch file was given, to be read back from the file.
  struct WrittenBlock {
    std::size_t size;
    std::uint64_t check;
  };
  // What a writer holds open, read from its start, one written block at a time:
  // a block whose bytes do not give its check value is a refused read, found
  // before any of it is passed on when the reader's block holds a whole one.
  class ReadBackSource : public ByteSource {
   public:
    void Start(platform::OutputFile& file, const std::vector<WrittenBlock>& blocks);
    std::ptrdiff_t Read(char* buffer, std::size_t n) override;
    platform::OutputFile* writer = nullptr;
    // The file as it was when the reading began; it must be so still at its end.
    platform::ContentStamp stamp;

   private:
    const std::vector<WrittenBlock>* blocks_ = nullptr;
    std::uint64_t offset_ = 0;
    std::size_t block_ = 0;
    std::size_t read_of_block_ = 0;
    ContentCheck check_;
  };

  void Flush() { WriteOut(keep_after_close_); }
  // Writes out the write block; `checked` keeps its check value for reading back.
  void WriteOut(bool checked);
  // Bytes that are already whole lines with their CR LF.
  void WriteLineBytes(std::string_view bytes);
  [[noreturn]] static void RaiseInOutError();
  // True when the file of that name was last written by this text file and is
  // closed, but still held open.
  bool HoldsClosedFile(const BoundedString& name) const;

  BoundedString name_;
  Source input_;
  ReadBackSource read_back_;
  LineReader reader_;
  enum class Reading { kFile, kWritersMemory, kWritersFile };
  Reading reading_ = Reading::kFile;
  TextFile* read_back_from_ = nullptr;
  const TextFile* waits_since_ = nullptr;

  platform::OutputFile output_;
  std::unique_ptr<char[]> write_block_;  // made at the first create, then reused
  std::size_t write_used_ = 0;
  std::size_t written_since_create_ = 0;
  std::vector<WrittenBlock> written_blocks_;
  // A scratch file is made anew many times in a run: once closed, its descriptor is
  // kept, with its lock, so that making it anew is a cut to size 0 rather than a
  // new open, and what it holds is read back from the very file written.
  bool keep_after_close_ = false;
  bool kept_ = false;
  BoundedString kept_name_;
  bool kept_whole_in_memory_ = false;
};

}  // namespace tolvane
