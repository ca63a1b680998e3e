// Text files on real files: the bytes written, and the failures that end a run.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_directory.h"
#include "tolvane/console_texts.h"
#include "tolvane/text_file.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;

class TextFileTest : public ::testing::Test {
 protected:
  // How a scratch file is made.
  static inline const platform::CreateOptions kScratch{.protect = {}, .is_private = true};

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  static std::string Contents(const std::string& path) { return test_support::ReadBytes(path); }
  static void Write(const std::string& path, const std::string& bytes) { test_support::WriteBytes(path, bytes); }
  // The message of the failure that `step` raises, or "" when it raises none.
  template <typename Step>
  static std::string FailureOf(Step step) {
    try {
      step();
    } catch (const platform::Failure& failure) {
      EXPECT_NE(failure.address, 0u);
      return failure.message;
    }
    return "";
  }

  // Writes `lines` lines of many lengths to `file`, and returns them.
  static std::vector<std::string> WriteLines(TextFile& file, std::size_t lines) {
    std::vector<std::string> written;
    for (std::size_t i = 0; i < lines; ++i) {
      written.push_back(std::string(i % 200, 'x') + std::to_string(i));
      file.WriteLine(written.back());
    }
    return written;
  }
  // Every line up to the end of data, then closes the file.
  static std::vector<std::string> ReadAllLines(TextFile& file) {
    std::vector<std::string> read;
    BoundedString line;
    while (!file.EndOfData()) {
      file.ReadLine(line);
      read.push_back(line.Text());
    }
    file.Close();
    return read;
  }

  test_support::TestDirectory directory_;
  const fs::path dir_ = directory_.path();
};

TEST_F(TextFileTest, WritesEachLineWithCrLfAndReadsItBack) {
  TextFile file;
  file.Name(Path("out"));
  file.CreateOrReplace({});
  for (const char* line : {"From: a", "", "\x1a", "x\x81y"}) file.WriteLine(line);
  file.Close();
  EXPECT_EQ(Contents(Path("out")), "From: a\r\n\r\n\x1a\r\nx\x81y\r\n");

  TextFile reader(3);
  reader.Name(Path("out"));
  ASSERT_EQ(reader.OpenForReading(), 0);
  BoundedString line;
  reader.ReadLine(line);
  EXPECT_EQ(line.Text(), "From: a");
  reader.ReadLine(line);
  EXPECT_EQ(line.Text(), "");
  // The written Ctrl-Z line stands right after a line end, so it ends the data.
  EXPECT_TRUE(reader.EndOfData());
  reader.Close();
}

TEST_F(TextFileTest, CreateReplacesAnExistingFile) {
  Write(Path("M0000000.msg"), "old contents that are longer");
  TextFile file;
  file.Name(Path("M0000000.msg"));
  file.CreateOrReplace({});
  file.WriteLine("new");
  file.Close();
  EXPECT_EQ(Contents(Path("M0000000.msg")), "new\r\n");
}

TEST_F(TextFileTest, ManyLinesPassThroughTheWriteBlock) {
  std::string expected;
  TextFile file;
  file.Name(Path("big"));
  file.CreateOrReplace({});
  for (int i = 0; i < 20000; ++i) {
    const std::string line(static_cast<std::size_t>(i % 256), static_cast<char>('a' + i % 26));
    file.WriteLine(line);
    expected += line.substr(0, 255) + "\r\n";
  }
  file.Close();
  EXPECT_EQ(Contents(Path("big")), expected);
}

TEST_F(TextFileTest, BackslashesInNamesAreDirectorySeparators) {
  fs::create_directory(dir_ / "sub");
  TextFile file;
  file.Name(dir_.string() + "\\sub\\M0000001.msg");
  file.CreateOrReplace({});
  file.Close();
  EXPECT_TRUE(fs::exists(dir_ / "sub" / "M0000001.msg"));
}

TEST_F(TextFileTest, OpenForReadingReturnsItsErrorInsteadOfEndingTheRun) {
  fs::create_directory(dir_ / "folder");
  Write(Path("empty"), "");
  struct Case {
    std::string name;
    bool opens;
  };
  const Case cases[] = {
      {Path("empty"), true}, {Path("missing"), false}, {"", false}, {Path("folder"), false},
  };
  for (const Case& c : cases) {
    TextFile file;
    file.Name(c.name);
    EXPECT_EQ(file.OpenForReading() == 0, c.opens) << c.name;
  }
}

TEST_F(TextFileTest, FailuresEndTheRunWithTheirMessages) {
  fs::create_directory(dir_ / "M0000000.msg");

  TextFile file;
  file.Name(Path("M0000000.msg"));
  EXPECT_EQ(FailureOf([&] { file.CreateOrReplace({}); }), kFileNotFound);
  file.Name(Path("no-such-dir/M0000000.msg"));
  EXPECT_EQ(FailureOf([&] { file.CreateOrReplace({}); }), kFileNotFound);

  // A write past the file-size limit fails like one to a full disk.
  file.Name(Path("M0000001.msg"));
  file.CreateOrReplace({});
  file.WriteLine("line");
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const struct rlimit one_byte = {1, saved.rlim_max};
  signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &one_byte), 0);
  const std::string failure = FailureOf([&] { file.Close(); });
  setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_EQ(failure, kInOutError);

  file.Name(Path("missing"));
  EXPECT_EQ(FailureOf([&] { file.Erase(); }), kInOutError);
}

TEST_F(TextFileTest, TheProtectedFileIsNeverReplaced) {
  Write(Path("folder"), "From a\n");
  fs::create_symlink(Path("folder"), dir_ / "M0000000.msg");
  fs::create_symlink(Path("folder"), dir_ / "dummy");
  fs::create_hard_link(Path("folder"), dir_ / "M0000001.msg");
  const platform::FileIdentity folder = platform::IdentityOf(Path("folder"));

  for (const char* name : {"folder", "M0000000.msg", "M0000001.msg"}) {
    TextFile file;
    file.Name(Path(name));
    EXPECT_EQ(FailureOf([&] { file.CreateOrReplace({.protect = {folder}}); }), kCannotOverwriteInput) << name;
  }
  TextFile scratch;
  scratch.Name(Path("dummy"));
  EXPECT_EQ(FailureOf([&] { scratch.CreateOrReplace({.protect = {folder}, .is_private = true}); }),
            kCannotOverwriteInput);
  EXPECT_EQ(Contents(Path("folder")), "From a\n");
}

TEST_F(TextFileTest, TheScratchFileIsPrivateAndNeverMadeThroughALink) {
  Write(Path("dummy"), "an earlier scratch file");
  chmod(Path("dummy").c_str(), 0644);
  TextFile scratch;
  scratch.Name(Path("dummy"));
  scratch.CreateOrReplace(kScratch);
  scratch.Close();
  struct stat st {};
  ASSERT_EQ(stat(Path("dummy").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(st.st_size, 0);

  Write(Path("victim"), "keep");
  fs::create_symlink(Path("victim"), dir_ / "link");
  scratch.Name(Path("link"));
  EXPECT_EQ(FailureOf([&] { scratch.CreateOrReplace(kScratch); }), kFileNotFound);
  EXPECT_EQ(Contents(Path("victim")), "keep");
}

TEST_F(TextFileTest, AScratchFileMadeAnewIsRefilledFromItsStart) {
  TextFile scratch;
  scratch.Name(Path("dummy"));
  scratch.CreateOrReplace(kScratch);
  scratch.WriteLine("a longer first chunk");
  scratch.Close();
  EXPECT_EQ(Contents(Path("dummy")), "a longer first chunk\r\n");
  scratch.CreateOrReplace(kScratch);
  EXPECT_EQ(Contents(Path("dummy")), "");
  scratch.WriteLine("second");
  scratch.Close();
  EXPECT_EQ(Contents(Path("dummy")), "second\r\n");
  scratch.Erase();
  EXPECT_FALSE(fs::exists(Path("dummy")));
}

TEST_F(TextFileTest, ErasingAScratchFileLeavesAnotherFileThatTookItsName) {
  TextFile scratch;
  scratch.Name(Path("dummy"));
  scratch.CreateOrReplace(kScratch);
  scratch.WriteLine("text before the first message");
  scratch.Close();
  fs::remove(Path("dummy"));
  Write(Path("dummy"), "another program's file");
  scratch.Erase();
  EXPECT_EQ(Contents(Path("dummy")), "another program's file");
}

TEST_F(TextFileTest, ReadingBackWhatWasJustWrittenGivesTheFileAsOnDisk) {
  // A chunk that fits the write block is read back from memory; a larger one from
  // the file. Both must give what a reader of the file gets.
  for (std::size_t lines : {3u, 5000u}) {
    TextFile scratch;
    TextFile reader;
    reader.ReadsBackFrom(scratch);
    scratch.Name(Path("dummy"));
    scratch.CreateOrReplace(kScratch);
    const std::vector<std::string> written = WriteLines(scratch, lines);
    scratch.Close();
    reader.Name(Path("dummy"));
    ASSERT_EQ(reader.OpenForReading(), 0);
    EXPECT_EQ(ReadAllLines(reader), written) << lines << " lines";
  }
}

TEST_F(TextFileTest, CopyingTheRestOfAReadBackGivesWhatCopyingLineByLineGives) {
  // Folders whose lines are passed through the scratch file, as an Exchange chunk
  // is: odd line ends, a lone Ctrl-Z at the start, lines cut at 255 characters.
  const std::string folders[] = {
      "An: x\r\nVon: y\r\n\r\nbody\r\n\r\nmore\r\n",
      "\x1a\r\nsecond\rthird\n\rfourth\nfifth\r\r\nsixth",
      "one\x1atwo\r\n" + std::string(300, 'x') + "\r\n" + std::string(255, 'y') + "\n\n\nend\n",
      "",
  };
  for (const std::string& folder : folders) {
    Write(Path("folder"), folder);
    TextFile input;
    TextFile scratch;
    BoundedString line;
    input.Name(Path("folder"));
    ASSERT_EQ(input.OpenForReading(), 0);
    scratch.Name(Path("dummy"));
    scratch.CreateOrReplace(kScratch);
    while (!input.EndOfData()) {
      input.ReadLine(line);
      scratch.WriteLine(line);
    }
    input.Close();
    scratch.Close();
    // The rest after 0 to 5 lines read one by one, taken from memory and from disk.
    for (int first_lines = 0; first_lines <= 5; ++first_lines) {
      std::string copies[2];
      for (const bool from_memory : {true, false}) {
        TextFile reader;
        TextFile copy;
        if (from_memory) reader.ReadsBackFrom(scratch);
        reader.Name(Path("dummy"));
        ASSERT_EQ(reader.OpenForReading(), 0);
        copy.Name(Path("copy"));
        copy.CreateOrReplace({});
        for (int i = 0; i < first_lines; ++i) {
          reader.ReadLine(line);
          copy.WriteLine(line);
        }
        reader.CopyRestReadBack(copy);
        while (!reader.EndOfData()) {
          reader.ReadLine(line);
          copy.WriteLine(line);
        }
        reader.Close();
        copy.Close();
        copies[from_memory] = Contents(Path("copy"));
      }
      EXPECT_EQ(copies[true], copies[false]) << testing::PrintToString(folder) << " after " << first_lines;
    }
  }
}

TEST_F(TextFileTest, ReadingBackTakesTheWritersOwnFileNeverTheName) {
  TextFile scratch;
  TextFile reader;
  reader.ReadsBackFrom(scratch);
  scratch.Name(Path("dummy"));
  scratch.CreateOrReplace(kScratch);
  scratch.WriteLine("not yet closed");
  reader.Name(Path("dummy"));
  EXPECT_EQ(reader.OpenForReading(), TextFile::kNotReadBack);
  scratch.Close();
  Write(Path("other"), "on disk\r\n");
  reader.Name(Path("other"));
  EXPECT_EQ(reader.OpenForReading(), TextFile::kNotReadBack);

  // The name removed and taken by another file after the close: a chunk in the
  // write block and one larger than it both come from the file written.
  for (std::size_t lines : {3u, 5000u}) {
    scratch.CreateOrReplace(kScratch);
    const std::vector<std::string> written = WriteLines(scratch, lines);
    scratch.Close();
    fs::remove(Path("dummy"));
    Write(Path("dummy"), "another program's file\r\n");
    reader.Name(Path("dummy"));
    ASSERT_EQ(reader.OpenForReading(), 0);
    EXPECT_EQ(ReadAllLines(reader), written) << lines << " lines";
    EXPECT_EQ(Contents(Path("dummy")), "another program's file\r\n");
  }
}

TEST_F(TextFileTest, AReadBackFromAFileChangedUnderItFails) {
  // Another run that shares the scratch file without seeing its lock may cut it,
  // add to it or write over it; a chunk larger than the write block is read from
  // the file, and must come back whole and unchanged or not at all.
  enum class When { kBeforeOpen, kAfterFirstLine };
  struct Case {
    std::string change;
    When when;
    std::string outcome;  // kNotReadBack at the open, or the failure the reading ends with
  };
  const std::string kNotReadBack = "not read back";
  auto change_file = [this](const std::string& change) {
    const int fd = open(Path("dummy").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // Apart from the run's own last write by more than a coarse clock's tick.
    usleep(20'000);
    if (change == "cut") {
      ASSERT_EQ(ftruncate(fd, 1000), 0);
    } else if (change == "added") {
      ASSERT_EQ(pwrite(fd, "x\r\n", 3, static_cast<off_t>(fs::file_size(Path("dummy")))), 3);
    } else {
      ASSERT_EQ(pwrite(fd, "?", 1, 5), 1);
    }
    close(fd);
  };
  const Case cases[] = {
      {"cut", When::kBeforeOpen, kNotReadBack},
      {"added", When::kBeforeOpen, kNotReadBack},
      {"cut", When::kAfterFirstLine, std::string(kInOutError)},
      {"added", When::kAfterFirstLine, std::string(kInOutError)},
      {"written over", When::kAfterFirstLine, std::string(kInOutError)},
  };
  for (const Case& c : cases) {
    TextFile scratch;
    TextFile reader;
    reader.ReadsBackFrom(scratch);
    scratch.Name(Path("dummy"));
    scratch.CreateOrReplace(kScratch);
    WriteLines(scratch, 5000);
    scratch.Close();
    reader.Name(Path("dummy"));
    if (c.when == When::kBeforeOpen) change_file(c.change);
    const int opened = reader.OpenForReading();
    if (c.outcome == kNotReadBack) {
      EXPECT_EQ(opened, TextFile::kNotReadBack) << c.change;
      continue;
    }
    ASSERT_EQ(opened, 0) << c.change;
    BoundedString line;
    reader.ReadLine(line);
    change_file(c.change);
    EXPECT_EQ(FailureOf([&] {
                while (!reader.EndOfData()) reader.ReadLine(line);
                reader.Close();
              }),
              c.outcome)
        << c.change;
  }
}

TEST_F(TextFileTest, AScratchFileRefilledToItsSizeWhileAChunkIsWrittenFailsBeforeAnyForeignLine) {
  // Another program cuts the scratch file and fills it again to the size it had,
  // at once, so that even the times may not tell: between two written blocks of a
  // chunk, or after the last one. Not a line of its text may pass for the chunk.
  auto refill = [this] {
    const std::uintmax_t size = fs::file_size(Path("dummy"));
    const int fd = open(Path("dummy").c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const std::string foreign(size, 'Z');
    ASSERT_EQ(write(fd, foreign.data(), foreign.size()), static_cast<ssize_t>(size));
    close(fd);
  };
  for (const bool between_blocks : {true, false}) {
    TextFile scratch;
    TextFile reader;
    reader.ReadsBackFrom(scratch);
    scratch.Name(Path("dummy"));
    scratch.CreateOrReplace(kScratch);
    std::vector<std::string> written = WriteLines(scratch, 5000);
    ASSERT_GT(fs::file_size(Path("dummy")), 0u) << "no block written out yet";
    if (between_blocks) refill();
    for (const std::string& line : WriteLines(scratch, 5000)) written.push_back(line);
    scratch.Close();
    if (!between_blocks) refill();
    reader.Name(Path("dummy"));
    ASSERT_EQ(reader.OpenForReading(), 0);
    std::vector<std::string> read;
    BoundedString line;
    EXPECT_EQ(FailureOf([&] {
                while (!reader.EndOfData()) {
                  reader.ReadLine(line);
                  read.push_back(line.Text());
                }
              }),
              kInOutError)
        << between_blocks;
    EXPECT_TRUE(read.empty()) << between_blocks << ": " << read.size() << " lines passed, the first "
                              << (read.empty() ? "" : read.front().substr(0, 20));
  }
}

}  // namespace
}  // namespace tolvane
