// Text files over the platform's files, with one block buffer each way.
#include "tolvane/text_file.h"

#include <cstring>

#include "platform/failure_frame.h"
#include "tolvane/console_texts.h"

namespace tolvane {

TextFile::TextFile(std::size_t read_block) : reader_(read_block) {}

void TextFile::CreateOrReplace(const platform::CreateOptions& options) {
  switch (output_.Create(name_.View(), options)) {
    case platform::CreateResult::kCreated:
      break;
    case platform::CreateResult::kIsProtected:
      platform::RaiseFailure(kCannotOverwriteInput);
    case platform::CreateResult::kRefused:
      platform::RaiseFailure(kFileNotFound);
    case platform::CreateResult::kFailedAfterOpen:
      platform::RaiseFailure(kInOutError);
  }
  if (!write_block_) write_block_ = std::make_unique<char[]>(kWriteBlock);
  write_used_ = 0;
}

int TextFile::OpenForReading() {
  const int error = input_.file.Open(name_.View());
  if (error == 0) reader_.Start(input_, input_.file.Size());
  return error;
}

void TextFile::ReadLine(BoundedString& line) {
  if (!reader_.ReadLine(line)) platform::RaiseFailure(kInOutError);
}

void TextFile::WriteLine(const BoundedString& line) {
  if (write_used_ + line.Length() + 2 > kWriteBlock) Flush();
  char* out = write_block_.get() + write_used_;
  std::memcpy(out, line.View().data(), line.Length());
  out[line.Length()] = '\r';
  out[line.Length() + 1] = '\n';
  write_used_ += line.Length() + 2;
}

void TextFile::Flush() {
  const bool written = output_.Write(write_block_.get(), write_used_);
  write_used_ = 0;
  if (!written) platform::RaiseFailure(kInOutError);
}

void TextFile::Close() {
  if (output_.IsOpen()) {
    Flush();
    if (!output_.Close()) platform::RaiseFailure(kInOutError);
  } else if (input_.file.IsOpen()) {
    if (!input_.file.Close()) platform::RaiseFailure(kInOutError);
  }
}

void TextFile::Erase() {
  if (!platform::Erase(name_.View())) platform::RaiseFailure(kInOutError);
}

}  // namespace tolvane
