// A named text file: read line by line, or created and written line by line with
// CR LF line ends. Failures that end the run are raised here.
#pragma once

#include <cstddef>
#include <memory>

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
  const BoundedString& FileName() const { return name_; }

  // Creates an empty file under the name, replacing one of that name.
  void CreateOrReplace(const platform::CreateOptions& options);
  // Returns 0, or the system's error code; never ends the run.
  int OpenForReading();
  void ReadLine(BoundedString& line);
  bool EndOfData() const { return reader_.AtEndOfData(); }
  void WriteLine(const BoundedString& line);
  // Writes out whatever is still held, then closes.
  void Close();
  // Deletes the file that bears the name.
  void Erase();

 private:
  class Source : public ByteSource {
   public:
    std::ptrdiff_t Read(char* buffer, std::size_t n) override { return file.Read(buffer, n); }
    platform::InputFile file;
  };

  void Flush();

  BoundedString name_;
  Source input_;
  LineReader reader_;
  platform::OutputFile output_;
  std::unique_ptr<char[]> write_block_;  // made at the first create, then reused
  std::size_t write_used_ = 0;
};

}  // namespace tolvane
