// The line rules, run at every block size so that each rule meets a block
// boundary at every position.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tolvane/line_reader.h"

namespace tolvane {
namespace {

class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::string bytes, bool refuse = false) : bytes_(std::move(bytes)), refuse_(refuse) {}
  std::ptrdiff_t Read(char* buffer, std::size_t n) override {
    if (refuse_) return -1;
    n = std::min(n, bytes_.size() - offset_);
    std::copy_n(bytes_.data() + offset_, n, buffer);
    offset_ += n;
    return static_cast<std::ptrdiff_t>(n);
  }
  std::size_t size() const { return bytes_.size(); }

 private:
  std::string bytes_;
  std::size_t offset_ = 0;
  bool refuse_;
};

// The lines a loop gives that reads while the end-of-data test is false.
std::vector<std::string> LinesOf(const std::string& bytes, std::size_t block_size) {
  MemorySource source(bytes);
  LineReader reader(block_size);
  reader.Start(source, source.size());
  std::vector<std::string> lines;
  BoundedString line;
  while (!reader.AtEndOfData()) {
    EXPECT_TRUE(reader.ReadLine(line));
    lines.push_back(line.Text());
    if (lines.size() > bytes.size() + 1) break;  // a reader that never ends
  }
  return lines;
}

const std::string kX255(255, 'x');
const std::string kX256(256, 'x');
const std::string kX260(260, 'x');

struct LinesCase {
  std::string bytes;
  std::vector<std::string> lines;
};

const std::vector<LinesCase> kLinesCases = {
    {"", {}},
    {"a", {"a"}},
    {"a\r\n", {"a"}},
    {"a\r\nb", {"a", "b"}},
    {"a\rb", {"a", "b"}},
    {"a\nb", {"a", "b"}},
    {"a\n\rb", {"a", "", "b"}},
    {"a\r\rb", {"a", "", "b"}},
    {"a\n\nb", {"a", "", "b"}},
    {"a\r\n\r\nb", {"a", "", "b"}},
    {"\r\n", {""}},
    {"a\r\n\x1a", {"a"}},
    {"a\r\n\x1a" "b\r\nc", {"a"}},
    {"a\x1a", {"a"}},
    {"a\x1a" "b\r\nc\r\n", {"a", "c"}},
    {"a\x1a" "b\x1a" "c\r\nd", {"a"}},
    {"a\x1a\r\nb", {"a", "b"}},
    {"\x1a", {"\x1a"}},
    {"\x1a" "b\r\nc", {"\x1a", "c"}},
    {kX255 + "\r\ny", {kX255, "y"}},
    {kX256 + "\r\ny", {kX255, "y"}},
    {kX260 + "\x1a" "y\r\nz", {kX255}},
    // A Ctrl-Z right behind 254 characters cuts the line; behind 255 it is past the cut.
    {kX255.substr(1) + "\x1a" "y\r\nz", {kX255.substr(1), "z"}},
    {kX255 + "\x1a" "y\r\nz", {kX255}},
    // A Ctrl-Z behind the second of two line ends.
    {"a\n\r\x1a" "b", {"a", ""}},
    {"a\r\r\x1a", {"a", ""}},
    {std::string("\0\tab\x81\r\n", 7), {std::string("\0\tab\x81", 5)}},
    // Over-long lines keep their line end; a Ctrl-Z behind the cut ends the data.
    {kX256 + "\n" + kX256 + "\r", {kX255, kX255}},
    {"From a\nb\r\n\r\nFrom c", {"From a", "b", "", "From c"}},
};

TEST(LineReader, GivesTheLinesOfEachFileAtEveryBlockSize) {
  for (const LinesCase& c : kLinesCases) {
    for (std::size_t block = 1; block <= c.bytes.size() + 2; ++block) {
      EXPECT_EQ(LinesOf(c.bytes, block), c.lines) << "block size " << block << ", file of " << c.bytes.size()
                                                  << " bytes starting \"" << c.bytes.substr(0, 12) << "\"";
    }
    EXPECT_EQ(LinesOf(c.bytes, 1 << 16), c.lines);
  }
}

TEST(LineReader, ReadsPastTheEndWithoutTheEndTest) {
  struct Case {
    std::string bytes;
    std::vector<std::string> four_reads;
  };
  const std::vector<Case> cases = {
      {"", {"", "", "", ""}},
      {"a\r\n", {"a", "", "", ""}},
      // The read after the end-of-data mark starts at the Ctrl-Z that set it.
      {"a\r\n\x1a", {"a", "\x1a", "", ""}},
  };
  for (const Case& c : cases) {
    for (const std::size_t block : {1, 2, 3, 4, 5, 6, 7, 8, 1 << 16}) {
      MemorySource source(c.bytes);
      LineReader reader(block);
      reader.Start(source, source.size());
      std::vector<std::string> reads;
      BoundedString line;
      for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(reader.ReadLine(line));
        reads.push_back(line.Text());
      }
      EXPECT_EQ(reads, c.four_reads) << "block size " << block;
    }
  }
}

TEST(LineReader, ReadsNoFurtherThanTheSizeAtStart) {
  MemorySource source("a\r\nb\r\nc\r\n");
  LineReader reader(4);
  reader.Start(source, 6);
  BoundedString line;
  std::vector<std::string> lines;
  while (!reader.AtEndOfData()) {
    ASSERT_TRUE(reader.ReadLine(line));
    lines.push_back(line.Text());
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"a", "b"}));
}

TEST(LineReader, ReportsARefusedRead) {
  MemorySource source("abc", /*refuse=*/true);
  LineReader reader(16);
  reader.Start(source, 3);
  BoundedString line;
  EXPECT_FALSE(reader.ReadLine(line));
}

TEST(LineReader, ASourceThatEndsBeforeItsSizeIsARefusedReadNotTheEnd) {
  // A file cut while it is read, or a read-back that comes back short: the lines
  // before the cut come back, then the reader reports the read as refused (a line
  // whose end is the last byte there is still being read: its line end may be
  // followed by a Ctrl-Z). Only a source of unknown size (a pipe) may end wherever
  // it ends.
  struct Case {
    std::string bytes;
    std::uint64_t size;
    std::vector<std::string> lines_before_failure;
    bool fails;
  };
  const Case cases[] = {
      {"a\r\nb\r\n", 9, {"a"}, true},
      {"a\r\nbc", 9, {"a"}, true},
      {"", 1, {}, true},
      {"a\r\nb\r\n", LineReader::kUntilEnd, {"a", "b"}, false},
      {"a\r\nbc", LineReader::kUntilEnd, {"a", "bc"}, false},
  };
  for (const Case& c : cases) {
    for (std::size_t block : {1u, 2u, 3u, 4096u}) {
      MemorySource source(c.bytes);
      LineReader reader(block);
      reader.Start(source, c.size);
      std::vector<std::string> lines;
      BoundedString line;
      bool failed = false;
      while (!reader.AtEndOfData() && lines.size() < 10) {
        if (!reader.ReadLine(line)) {
          failed = true;
          break;
        }
        lines.push_back(line.Text());
      }
      const std::string what = testing::PrintToString(c.bytes) + " at block size " + std::to_string(block);
      EXPECT_EQ(failed, c.fails) << what;
      EXPECT_EQ(lines, c.lines_before_failure) << what;
      if (c.fails) {
        EXPECT_FALSE(reader.ReadLine(line)) << what << ": the failure must stay";
      }
    }
  }
}

TEST(LineReader, ALongFileOfManyLinesComesBackWhole) {
  std::string bytes;
  std::vector<std::string> expected;
  for (int i = 0; i < 5000; ++i) {
    std::string line(static_cast<std::size_t>(i % 300), static_cast<char>('a' + i % 26));
    bytes += line + (i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r");
    expected.push_back(line.substr(0, 255));
  }
  for (std::size_t block : {7u, 256u, 257u, 4096u, 65536u}) EXPECT_EQ(LinesOf(bytes, block), expected);
}

}  // namespace
}  // namespace tolvane
