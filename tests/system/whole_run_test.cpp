// Whole runs of the program where a golden folder cannot show it: a standard
// output whose reader has gone or that is slow and non-blocking, FIFOs in the
// way, and a folder of many messages.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "support/program_run.h"
#include "support/slow_reader.h"
#include "support/test_directory.h"
#include "tolvane/console_texts.h"

namespace {

namespace fs = std::filesystem;
using test_support::ExpectEndsWithReport;
using test_support::ReadToTheEnd;
using test_support::ReadUntilItEndsWith;
using test_support::WaitFor;
using test_support::WriteToPipe;

// Compares large contents without printing them whole.
void ExpectSameBytes(const std::string& actual, const std::string& expected, const std::string& what) {
  if (actual == expected) return;
  const auto [differs, _] = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
  ADD_FAILURE() << what << ": " << actual.size() << " bytes, expected " << expected.size()
                << "; first difference at byte " << (differs - actual.begin());
}

class WholeRunTest : public ::testing::Test {
 protected:
  static constexpr int kClosed = test_support::kClosedStdout;

  // Where a run takes place; an empty directory means the test directory.
  using Place = test_support::Place;

  pid_t Start(const std::vector<std::string>& arguments, int stdout_fd, Place place) {
    if (place.directory.empty()) place.directory = dir_;
    return test_support::StartProgram(arguments, stdout_fd, place);
  }

  static int Finish(pid_t child) { return test_support::FinishProgram(child); }

  int Run(const std::vector<std::string>& arguments, int stdout_fd, const std::string& tmp = ".") {
    return Finish(Start(arguments, stdout_fd, {.tmp = tmp}));
  }

  // Runs with stdout captured.
  std::string RunCapturing(const std::vector<std::string>& arguments, int* exit_status,
                           const std::string& tmp = ".") {
    return RunCapturing(arguments, exit_status, Place{.tmp = tmp});
  }
  std::string RunCapturing(const std::vector<std::string>& arguments, int* exit_status, const Place& place) {
    const std::string captured = (dir_ / ".stdout").string();
    FILE* out = std::fopen(captured.c_str(), "w");
    *exit_status = Finish(Start(arguments, fileno(out), place));
    std::fclose(out);
    std::string bytes = Contents(captured);
    fs::remove(captured);
    return bytes;
  }

  static std::string Contents(const fs::path& path) { return test_support::ReadBytes(path); }

  void EmptyTheDirectory() {
    for (const auto& entry : fs::directory_iterator(dir_)) fs::remove_all(entry.path());
  }

  test_support::TestDirectory directory_;
  const fs::path dir_ = directory_.path();
};

TEST_F(WholeRunTest, AStandardOutputWhoseReaderHasGoneChangesNothing) {
  std::ofstream(dir_ / "box", std::ios::binary) << "From a\n1\nFrom b\n2\n";
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  EXPECT_EQ(Run({"-nr0", "-telm", "box"}, fds[1]), 0);
  close(fds[1]);
  EXPECT_EQ(Contents(dir_ / "M0000000.msg"), "From: a\r\n1\r\n");
  EXPECT_EQ(Contents(dir_ / "M0000001.msg"), "From: b\r\n2\r\n");
}

TEST_F(WholeRunTest, AStandardOutputThatIsNotOpenNeverLandsInAFile) {
  // The scratch file is the first file the run creates, so it would take the
  // number of a standard output that is not open.
  std::ofstream(dir_ / "box", std::ios::binary) << "no message\n";
  EXPECT_EQ(Run({"-nr0", "-telm", "box"}, kClosed), 0);
  EXPECT_EQ(Contents(dir_ / "dummy"), "no message\r\n");
}

TEST_F(WholeRunTest, AFifoNamedLikeAFileOfTheRunIsRefusedWithoutWaitingForAReader) {
  struct Case {
    const char* fifo;
    std::string output_before_report;  // after the banner
  };
  const Case cases[] = {
      {"M0000001.msg", "Extrahiere EMAILS: \r\n.."},
      {"dummy", ""},
  };
  for (const Case& c : cases) {
    EmptyTheDirectory();
    std::ofstream(dir_ / "box", std::ios::binary) << "From a\n1\nFrom b\n2\n";
    ASSERT_EQ(mkfifo((dir_ / c.fifo).c_str(), 0600), 0);
    int exit_status = -1;
    const std::string output = RunCapturing({"-nr0", "-telm", "box"}, &exit_status);
    EXPECT_EQ(exit_status, 0) << c.fifo;
    ExpectEndsWithReport(output, c.output_before_report, "File not found (EFileNotFound)");
    EXPECT_EQ(fs::exists(dir_ / "M0000000.msg"), !c.output_before_report.empty()) << c.fifo;
  }
  EXPECT_EQ(Contents(dir_ / "box"), "From a\n1\nFrom b\n2\n");
}

TEST_F(WholeRunTest, AnExchangeChunkComesOutTheSameWhetherItFitsTheWriteBlockOrNot) {
  // Chunks whose scratch file holds one byte less than the 256 KiB write block,
  // just that, and one byte more.
  for (const std::size_t scratch_bytes : {262143u, 262144u, 262145u}) {
    EmptyTheDirectory();
    std::vector<std::string> lines{"An: bob"};
    const std::size_t filler = scratch_bytes - 9 - 2;
    lines.insert(lines.end(), filler / 102, std::string(100, 'x'));
    lines.push_back(std::string(filler % 102, 'y'));
    std::string export_text, chunk, message = "To: bob\r\n";
    for (std::size_t i = 0; i < lines.size(); ++i) {
      export_text += lines[i] + "\n";
      chunk += lines[i] + "\r\n";
      if (i >= 4) message += lines[i] + "\r\n";
    }
    ASSERT_EQ(chunk.size(), scratch_bytes);
    std::ofstream(dir_ / "export", std::ios::binary) << export_text << "----------\nVon: al\n";
    int exit_status = -1;
    const std::string output = RunCapturing({"-nr0", "-texchange", "export"}, &exit_status);
    EXPECT_EQ(exit_status, 0);
    EXPECT_TRUE(output.ends_with("Extrahiere EMAILS: \r\n..\r\nEs wurden 2 Mail-Dateien erzeugt!\r\n")) << output;
    ExpectSameBytes(Contents(dir_ / "M0000000.msg"), message, std::to_string(scratch_bytes));
    EXPECT_EQ(Contents(dir_ / "M0000001.msg"), "From: al\r\n");
  }
}

TEST_F(WholeRunTest, AFileInTheWayThatIsNotTheRunsOwnIsLeftAlone) {
  // Each can be planted in a shared directory: a file of another user, a FIFO
  // that someone reads, a second name of a file elsewhere. Mail written into
  // them would reach that someone, or that other file.
  ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  const int fifo_reader = open((dir_ / "fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fifo_reader, 0);
  struct Case {
    std::string name;     // in the way of a message file, or of the scratch file
    std::string planted;  // "fifo", "link" (a hard link to "elsewhere") or "user" (another user's file)
    std::string before_report;
    std::string message;
  };
  const Case cases[] = {
      {"M0000001.msg", "fifo", "Extrahiere EMAILS: \r\n..", "File not found (EFileNotFound)"},
      {"M0000001.msg", "link", "Extrahiere EMAILS: \r\n..", "File not found (EFileNotFound)"},
      {"M0000001.msg", "user", "Extrahiere EMAILS: \r\n..", "File not found (EFileNotFound)"},
      {"dummy", "link", "unveraendert.\r\n", "File not found (EFileNotFound)"},
  };
  for (const Case& c : cases) {
    if (c.planted == "user" && geteuid() != 0) {
      std::printf("skipped: %s as another user's file, which only root can make\n", c.name.c_str());
      continue;
    }
    for (const auto& entry : fs::directory_iterator(dir_)) {
      if (entry.path().filename() != "fifo") fs::remove_all(entry.path());
    }
    std::ofstream(dir_ / "box", std::ios::binary) << "From a\n1\nFrom b\n2\n";
    std::ofstream(dir_ / "elsewhere", std::ios::binary) << "someone's file\n";
    if (c.planted == "fifo") fs::rename(dir_ / "fifo", dir_ / c.name);
    if (c.planted == "link") fs::create_hard_link(dir_ / "elsewhere", dir_ / c.name);
    if (c.planted == "user") {
      fs::rename(dir_ / "elsewhere", dir_ / c.name);
      ASSERT_EQ(chown((dir_ / c.name).c_str(), 65534, 65534), 0);
    }
    int exit_status = -1;
    const std::string output = RunCapturing({"-nr0", "-telm", "box"}, &exit_status);
    EXPECT_EQ(exit_status, 0);
    ExpectEndsWithReport(output, c.before_report, c.message);
    if (c.planted == "fifo") {
      char buffer[64];
      EXPECT_LE(read(fifo_reader, buffer, sizeof buffer), 0) << "mail reached the FIFO's reader";
      fs::rename(dir_ / c.name, dir_ / "fifo");
    } else {
      EXPECT_EQ(Contents(dir_ / c.name), "someone's file\n") << c.name << " " << c.planted;
    }
  }
  close(fifo_reader);
}

TEST_F(WholeRunTest, AFolderOfManyMessagesGivesAFileForEach) {
  constexpr int kMessages = 100000;
  {
    std::ofstream box(dir_ / "box", std::ios::binary);
    for (int i = 0; i < kMessages; ++i) box << "From sender" << i << "\nSubject: " << i << "\n\nbody\n";
  }
  int exit_status = -1;
  const std::string output = RunCapturing({"-nr0", "-tnetscape", "box"}, &exit_status);
  EXPECT_EQ(exit_status, 0);
  const std::string expected_tail = "\r\n" + std::string(kMessages, '.') + "\r\nEs wurden 100000 Mail-Dateien erzeugt!\r\n";
  ASSERT_GE(output.size(), expected_tail.size());
  EXPECT_EQ(output.substr(output.size() - expected_tail.size()), expected_tail);

  int files = 0;
  for (const auto& entry : fs::directory_iterator(dir_)) files += entry.path().extension() == ".msg";
  EXPECT_EQ(files, kMessages);
  EXPECT_EQ(Contents(dir_ / "M0099999.msg"), "From sender99999\r\nSubject: 99999\r\n\r\nbody\r\n");
}

TEST_F(WholeRunTest, ANonBlockingStandardOutputWithASlowReaderGetsEveryByte) {
  constexpr int kMessages = 6000;
  {
    std::ofstream box(dir_ / "box", std::ios::binary);
    for (int i = 0; i < kMessages; ++i) box << "From a\n" << i << "\n";
  }
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // One page: a write of 4 KiB finds no room while anything is left unread.
  ASSERT_GT(fcntl(fds[1], F_SETPIPE_SZ, 4096), 0);
  ASSERT_EQ(fcntl(fds[1], F_SETFL, O_NONBLOCK), 0);
  const pid_t child = Start({"-nr0", "-telm", "box"}, fds[1], {});
  close(fds[1]);
  // The banner takes the one page until it is read, so the first 4 KiB of dots find no room.
  int status = -1;
  const std::string output = test_support::ReadSlowlyAfterAPause(fds[0], child, 1000, &status);
  close(fds[0]);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(output,
            "\r\nTolvane 1.20 f\x81r OS/2\r\nKonvertiert Mailordner in PM-MAIL-Maildateien.\r\n"
            "Der Mailordner selbst bleibt unveraendert.\r\nExtrahiere EMAILS: \r\n" +
                std::string(kMessages, '.') + "\r\nEs wurden 6000 Mail-Dateien erzeugt!\r\n");
  EXPECT_EQ(Contents(dir_ / "M0005999.msg"), "From: a\r\n5999\r\n");
}

// A report whose failure is one that the program raises itself, with its address;
// a processor exception, which carries none, is not one.
bool IsOwnReport(std::string_view text) {
  using namespace tolvane;
  for (std::string_view message : {kFileNotFound, kInOutError, kCannotOpenIni, kErrorDuringWrite, kCannotOverwriteInput,
                                   kMessageNumberOutOfRange, kFileNameTooLong, kScratchInUse, kScratchOfOtherUser}) {
    const std::string start = "Exception occured: " + std::string(message) + " at $";
    const std::string_view end = "\r\nProgram is terminated.\r\n";
    if (text.size() == start.size() + 8 + end.size() && text.starts_with(start) && text.ends_with(end) &&
        text.substr(start.size(), 8).find_first_not_of("0123456789ABCDEF") == std::string_view::npos) {
      return true;
    }
  }
  return false;
}

// What may follow the banner: nothing, the usage text, the unknown-type or
// missing-folder line, or a conversion's lines; each may end in a report of the
// program's own.
bool IsOneOfTheProgramsOwnAnswers(std::string_view rest) {
  const std::string unknown_type = std::string(tolvane::kUnknownType) + "\r\n" + std::string(tolvane::UsageText());
  if (rest.empty() || rest == tolvane::UsageText() || rest == unknown_type) return true;
  if (rest.starts_with("Die Datei \"") && rest.ends_with("\" existiert nicht!\r\n")) {
    return rest.find("\r\n") == rest.size() - 2;
  }
  if (rest.starts_with("Extrahiere EMAILS: \r\n")) {
    rest.remove_prefix(rest.find('\n') + 1);
    rest.remove_prefix(std::min(rest.size(), rest.find_first_not_of('.')));
    if (rest.starts_with("\r\nEs wurden ")) {
      const std::size_t count_line_end = rest.find(" Mail-Dateien erzeugt!\r\n");
      if (count_line_end == std::string_view::npos) return false;
      rest.remove_prefix(count_line_end + std::string_view(" Mail-Dateien erzeugt!\r\n").size());
    }
  }
  return rest.empty() || IsOwnReport(rest);
}

TEST_F(WholeRunTest, AnyArgumentsGetAnAnswerAndExitStatusZero) {
  std::ofstream(dir_ / "box", std::ios::binary) << "From a\n1\n";
  // Blanks, quotes, redirection characters, option-like starts and bytes above 0x7F;
  // no "/" or "\\", so every name stays inside the test directory.
  const std::string alphabet = " \"'|<>-$+0123456789nrNRtTelmxchgpsudoabEXCHANGE\t\x81\xe1\x1a\r";
  const std::vector<std::string> kOptionStarts = {"-", "-nr", "-nr0", "-Nr-5", "-t", "-T", "-telm", "-texchange",
                                                  "-tEudora", "-tolv", "-h"};
  std::srand(7);
  for (int round = 0; round < 150; ++round) {
    std::vector<std::string> arguments;
    const int count = std::rand() % 7;
    for (int i = 0; i < count; ++i) {
      // Half of them begin like an option, so that rounds get past the checks.
      std::string argument = std::rand() % 2 == 0 ? "" : kOptionStarts[static_cast<std::size_t>(std::rand()) % kOptionStarts.size()];
      const int length = std::rand() % 4 == 0 ? 200 + std::rand() % 150 : std::rand() % 12;
      for (int j = 0; j < length; ++j) argument += alphabet[static_cast<std::size_t>(std::rand()) % alphabet.size()];
      arguments.push_back(argument);
    }
    if (round % 3 == 0 && count >= 3) arguments[count - 1] = "box";
    int exit_status = -1;
    const std::string output = RunCapturing(arguments, &exit_status);
    EXPECT_EQ(exit_status, 0) << "round " << round;
    const std::string_view full_banner = tolvane::BannerText();
    EXPECT_TRUE(output.starts_with(full_banner) &&
                IsOneOfTheProgramsOwnAnswers(std::string_view(output).substr(full_banner.size())))
        << "round " << round << ": " << testing::PrintToString(output);
  }
  EXPECT_EQ(Contents(dir_ / "box"), "From a\n1\n");
}

// An Exchange chunk larger than the scratch file's write block, as it stands in
// the export and as it comes out of the scratch file and into its message file.
struct LargeChunk {
  std::string in_export;
  std::string in_scratch_file;
  std::string message;
};

LargeChunk MakeLargeChunk(char filler, std::size_t lines = 3000) {
  LargeChunk chunk;
  const std::string header = std::string("Von: ") + filler;
  chunk.in_export = header + "\n\n\n\n";
  chunk.in_scratch_file = header + "\r\n\r\n\r\n\r\n";
  chunk.message = std::string("From: ") + filler + "\r\n";
  for (std::size_t i = 0; i < lines; ++i) {
    const std::string line = std::to_string(i) + std::string(100, filler);
    chunk.in_export += line + "\n";
    chunk.in_scratch_file += line + "\r\n";
    chunk.message += line + "\r\n";
  }
  return chunk;
}

std::size_t SizeOf(const fs::path& path) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(path, error);
  return error ? 0 : static_cast<std::size_t>(size);
}

TEST_F(WholeRunTest, ASecondRunWithTheSameTmpStopsAndTheFirstKeepsItsMail) {
  // Run A reads its export from a pipe, so it is still at work, its scratch file
  // in use, when run B starts with the same TMP.
  signal(SIGPIPE, SIG_IGN);
  for (const char* sub : {"tmp", "a", "b"}) fs::create_directory(dir_ / sub);
  const std::string tmp = (dir_ / "tmp").string();
  const LargeChunk first = MakeLargeChunk('a');
  const LargeChunk second = MakeLargeChunk('b');
  std::ofstream(dir_ / "b" / "export", std::ios::binary) << "An: b\nb's own mail\n----------\nVon: b\n";

  int folder[2];
  ASSERT_EQ(pipe2(folder, O_CLOEXEC), 0);
  FILE* a_stdout = std::fopen((dir_ / "a.stdout").c_str(), "w");
  const pid_t a = Start({"-nr0", "-texchange", "/dev/stdin"}, fileno(a_stdout),
                        {.directory = dir_ / "a", .tmp = tmp, .stdin_fd = folder[0]});
  close(folder[0]);
  WriteToPipe(folder[1], first.in_export);
  // Once more than its write block has gone out, the scratch file is A's.
  ASSERT_TRUE(WaitFor([&] { return SizeOf(dir_ / "tmp" / "dummy") > 0; }));

  int b_status = -1;
  const std::string b_output =
      RunCapturing({"-nr0", "-texchange", "export"}, &b_status, {.directory = dir_ / "b", .tmp = tmp});
  EXPECT_EQ(b_status, 0);
  ExpectEndsWithReport(b_output, "Extrahiere EMAILS: \r\n", "Scratch file is in use by another run.");
  EXPECT_FALSE(fs::exists(dir_ / "b" / "M0000000.msg"));

  WriteToPipe(folder[1], "----------\n" + second.in_export);
  close(folder[1]);
  EXPECT_EQ(Finish(a), 0);
  std::fclose(a_stdout);
  EXPECT_TRUE(Contents(dir_ / "a.stdout").ends_with("Extrahiere EMAILS: \r\n..\r\nEs wurden 2 Mail-Dateien erzeugt!\r\n"));
  ExpectSameBytes(Contents(dir_ / "a" / "M0000000.msg"), first.message, "M0000000.msg");
  ExpectSameBytes(Contents(dir_ / "a" / "M0000001.msg"), second.message, "M0000001.msg");
  ExpectSameBytes(Contents(dir_ / "tmp" / "dummy"), second.in_scratch_file, "dummy");
}

TEST_F(WholeRunTest, AScratchFileRemovedAndReplacedMidRunChangesNoMessage) {
  signal(SIGPIPE, SIG_IGN);
  fs::create_directory(dir_ / "out");
  const LargeChunk chunks[] = {MakeLargeChunk('a'), MakeLargeChunk('b'), MakeLargeChunk('c')};
  int folder[2];
  ASSERT_EQ(pipe2(folder, O_CLOEXEC), 0);
  FILE* out = std::fopen((dir_ / "stdout").c_str(), "w");
  const pid_t run = Start({"-nr0", "-texchange", "/dev/stdin"}, fileno(out),
                          {.directory = dir_ / "out", .tmp = dir_.string(), .stdin_fd = folder[0]});
  close(folder[0]);
  // The reader looks at the byte after a line end before it takes the line, so
  // the next chunk's first byte goes with the separator.
  WriteToPipe(folder[1], chunks[0].in_export + "----------\n" + chunks[1].in_export.substr(0, 1));
  ASSERT_TRUE(WaitFor([&] { return SizeOf(dir_ / "out" / "M0000000.msg") == chunks[0].message.size(); }));

  // A temp cleaner removes the scratch file, and another program takes its name.
  fs::remove(dir_ / "dummy");
  std::ofstream(dir_ / "dummy", std::ios::binary) << "another program's file\n";
  WriteToPipe(folder[1], chunks[1].in_export.substr(1) + "----------\n" + chunks[2].in_export);
  close(folder[1]);
  EXPECT_EQ(Finish(run), 0);
  std::fclose(out);

  EXPECT_TRUE(Contents(dir_ / "stdout").ends_with("...\r\nEs wurden 3 Mail-Dateien erzeugt!\r\n"));
  for (int i = 0; i < 3; ++i) {
    ExpectSameBytes(Contents(dir_ / "out" / ("M000000" + std::to_string(i) + ".msg")), chunks[i].message, std::to_string(i));
  }
  EXPECT_EQ(Contents(dir_ / "dummy"), "another program's file\n");
}

TEST_F(WholeRunTest, AScratchFileOfAnotherUserIsLeftAsItWas) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
  struct Case {
    const char* type;
    const char* before_report;
  };
  for (const Case& c : {Case{"-telm", "unveraendert.\r\n"}, Case{"-texchange", "Extrahiere EMAILS: \r\n"}}) {
    EmptyTheDirectory();
    std::ofstream(dir_ / "box", std::ios::binary) << "From a\n1\n";
    std::ofstream(dir_ / "dummy", std::ios::binary) << "another user's text\n";
    ASSERT_EQ(chown((dir_ / "dummy").c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod((dir_ / "dummy").c_str(), 0644), 0);
    int exit_status = -1;
    const std::string output = RunCapturing({"-nr0", c.type, "box"}, &exit_status);
    EXPECT_EQ(exit_status, 0);
    ExpectEndsWithReport(output, c.before_report, "Scratch file belongs to another user.");
    struct stat st {};
    ASSERT_EQ(stat((dir_ / "dummy").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(Contents(dir_ / "dummy"), "another user's text\n");
    EXPECT_FALSE(fs::exists(dir_ / "M0000000.msg")) << c.type;
  }
}

TEST_F(WholeRunTest, NoNameIsUsedCut) {
  // Folders in directories whose paths leave a message file name 255 and 256 characters.
  const std::string d60(60, 'd');
  const std::string fits = d60 + "/" + d60 + "/" + d60 + "/" + std::string(59, 'd') + "/";
  const std::string too_long = d60 + "/" + d60 + "/" + d60 + "/" + d60 + "/";
  ASSERT_EQ(fits.size(), 243u);
  ASSERT_EQ(too_long.size(), 244u);
  const std::string profile(std::string(251, 'p'));
  const std::string count_line = "Extrahiere EMAILS: \r\n.\r\nEs wurden 1 Mail-Dateien erzeugt!\r\n";
  struct Case {
    std::vector<std::string> arguments;
    std::string tmp;
    std::string output_end;  // the end of stdout, up to the report when there is one
    std::string report;      // "" when the run succeeds
  };
  const Case cases[] = {
      {{"-nr0", "-telm", "box"}, std::string(250, 't'), "unveraendert.\r\n", "File name too long."},
      {{"-nr0", "-texchange", "box"}, std::string(250, 't'), "Extrahiere EMAILS: \r\n", "File name too long."},
      {{"-tolv", "p.ini", "-nr0", "-telm", too_long + "box"}, ".", "Extrahiere EMAILS: \r\n", "File name too long."},
      {{"-tolv", "p.ini", "-nr0", "-telm", fits + "box"}, ".", count_line, ""},
      {{"-tolv", profile + "q", "-nr0", "-telm", "box"}, ".", count_line, "Cannot open ini-file."},
  };
  for (const Case& c : cases) {
    EmptyTheDirectory();
    for (const std::string& directory : {fits, too_long}) {
      fs::create_directories(dir_ / directory);
      std::ofstream(dir_ / directory / "box", std::ios::binary) << "From a\n1\n";
    }
    std::ofstream(dir_ / "box", std::ios::binary) << "From a\n1\n";
    // The profile that the first 251 characters of a longer name would give.
    fs::copy_file(TOLVANE_FIXTURES "/profiles/example-43.ini", dir_ / profile);
    int exit_status = -1;
    const std::string output = RunCapturing(c.arguments, &exit_status, c.tmp);
    EXPECT_EQ(exit_status, 0);
    if (c.report.empty()) {
      EXPECT_TRUE(output.ends_with(c.output_end)) << output;
    } else {
      ExpectEndsWithReport(output, c.output_end, c.report);
    }
    EXPECT_EQ(Contents(dir_ / profile), Contents(TOLVANE_FIXTURES "/profiles/example-43.ini"));
    EXPECT_EQ(fs::exists(dir_ / fits / "X0000000.msg"), c.report.empty()) << c.arguments.back();
    EXPECT_FALSE(fs::exists(dir_ / too_long / "X0000000.msg"));
  }

  // A profile name too long to be used still names a file that must not be
  // replaced: here the scratch file.
  EmptyTheDirectory();
  std::ofstream(dir_ / "box", std::ios::binary) << "From a\n1\n";
  fs::copy_file(TOLVANE_FIXTURES "/profiles/example-43.ini", dir_ / "dummy");
  std::string long_name;
  while (long_name.size() < 260) long_name += "./";
  int exit_status = -1;
  const std::string output = RunCapturing({"-tolv", long_name + "dummy", "-nr0", "-telm", "box"}, &exit_status);
  ExpectEndsWithReport(output, "unveraendert.\r\n", "Cannot overwrite input file.");
  EXPECT_EQ(Contents(dir_ / "dummy"), Contents(TOLVANE_FIXTURES "/profiles/example-43.ini"));
}

TEST_F(WholeRunTest, AFolderReadFromAPipeGivesWhatTheSameBytesInAFileGive) {
  signal(SIGPIPE, SIG_IGN);
  // More than the 1 MiB read block, a line cut at 255 characters, odd line ends.
  std::string box = "preamble\r\n";
  for (int i = 0; i < 9000; ++i) box += "From " + std::to_string(i) + "\nSubject: s\r\n\n" + std::string(i % 300, 'x') + "\r";
  std::string exchange;
  for (int i = 0; i < 3000; ++i) exchange += "An: " + std::to_string(i) + "\nVon: v\n\nbody " + std::string(i % 400, 'y') + "\n----------\n";
  ASSERT_GT(box.size(), std::size_t{1} << 20);
  for (const auto& [type, folder] : {std::pair{"-telm", box}, std::pair{"-texchange", exchange}}) {
    std::string outputs[2];
    for (const bool piped : {false, true}) {
      const fs::path place = dir_ / (piped ? "piped" : "file");
      fs::remove_all(place);
      fs::create_directory(place);
      int exit_status = -1;
      if (piped) {
        int pipe_fds[2];
        ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
        FILE* out = std::fopen((dir_ / "piped.stdout").c_str(), "w");
        const pid_t run = Start({"-nr0", type, "/dev/stdin"}, fileno(out), {.directory = place, .stdin_fd = pipe_fds[0]});
        close(pipe_fds[0]);
        WriteToPipe(pipe_fds[1], folder);
        close(pipe_fds[1]);
        exit_status = Finish(run);
        std::fclose(out);
        outputs[piped] = Contents(dir_ / "piped.stdout");
      } else {
        std::ofstream(dir_ / "folder", std::ios::binary) << folder;
        outputs[piped] = RunCapturing({"-nr0", type, (dir_ / "folder").string()}, &exit_status, Place{.directory = place});
      }
      EXPECT_EQ(exit_status, 0);
    }
    const std::string name = (dir_ / "folder").string();
    EXPECT_EQ(outputs[true].substr(0, outputs[true].find("Extrahiere")), outputs[false].substr(0, outputs[false].find("Extrahiere")));
    EXPECT_EQ(outputs[true].substr(outputs[true].find("Extrahiere")), outputs[false].substr(outputs[false].find("Extrahiere")));
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(dir_ / "file")) {
      ++files;
      ExpectSameBytes(Contents(dir_ / "piped" / entry.path().filename()), Contents(entry.path()), entry.path().filename().string());
    }
    EXPECT_EQ(files, static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_ / "piped"), {}))) << type;
    EXPECT_GT(files, 2000u) << type;
  }
}

TEST_F(WholeRunTest, AFifoFolderIsWaitedForUntilItsWriterHasOpenedIt) {
  // The writer comes late, as a producer started after the run does; one that
  // writes nothing still ends the run as an empty folder does.
  struct Case {
    std::vector<std::string> arguments;
    std::string written;
    std::string expected_end;
  };
  const std::string box = (dir_ / "box").string();
  const Case cases[] = {
      {{"-nr0", "-telm", "box"}, "From a\n1\n", "Extrahiere EMAILS: \r\n.\r\nEs wurden 1 Mail-Dateien erzeugt!\r\n"},
      {{"-nr0", "-texchange", "box"}, "An: b\n", "Extrahiere EMAILS: \r\n.\r\nEs wurden 1 Mail-Dateien erzeugt!\r\n"},
      {{"-nr0", "-telm", "box"}, "", "Extrahiere EMAILS: \r\n\r\nEs wurden 0 Mail-Dateien erzeugt!\r\n"},
      {{"-tolv", "mail.ini", "-nr5", "-telm", box}, "From c\n", "Extrahiere EMAILS: \r\n.\r\nEs wurden 1 Mail-Dateien erzeugt!\r\n"},
  };
  for (const Case& c : cases) {
    EmptyTheDirectory();
    ASSERT_EQ(mkfifo(box.c_str(), 0600), 0);
    const std::string captured = (dir_ / ".stdout").string();
    FILE* out = std::fopen(captured.c_str(), "w");
    const pid_t run = Start(c.arguments, fileno(out), {});
    usleep(200'000);
    // Non-blocking, so that a run that is not reading makes this open fail rather
    // than hang; tried again while a slow start may not have opened the FIFO yet.
    int writer = -1;
    WaitFor([&] { return (writer = open(box.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) >= 0 || errno != ENXIO; });
    ASSERT_GE(writer, 0) << "the run did not wait for the writer";
    WriteToPipe(writer, c.written);
    close(writer);
    EXPECT_EQ(Finish(run), 0);
    std::fclose(out);
    const std::string output = Contents(captured);
    EXPECT_TRUE(output.ends_with(c.expected_end)) << testing::PrintToString(c.written) << output;
  }
  EXPECT_EQ(Contents(dir_ / "X0000005.msg"), "From: c\r\n");
}

TEST_F(WholeRunTest, AFolderCutWhileItIsReadEndsTheRunWithAReadFailure) {
  // Another program cuts the folder once the run has begun: the messages before
  // the cut come out whole, and the run says it failed instead of counting.
  signal(SIGPIPE, SIG_IGN);
  std::string box;
  std::vector<std::string> messages;
  for (int i = 0; i < 4000; ++i) {
    const std::string line(100, static_cast<char>('a' + i % 26));
    messages.push_back("From: " + std::to_string(i) + "\r\n");
    box += "From " + std::to_string(i) + "\n";
    for (int j = 0; j < 40; ++j) {
      messages.back() += line + "\r\n";
      box += line + "\n";
    }
  }
  std::ofstream(dir_ / "box", std::ios::binary) << box;
  int output[2];
  ASSERT_EQ(pipe2(output, O_CLOEXEC), 0);
  const pid_t run = Start({"-nr0", "-telm", "box"}, output[1], {});
  close(output[1]);
  std::string shown;
  ReadUntilItEndsWith(output[0], shown, "Extrahiere EMAILS: \r\n");
  ASSERT_TRUE(shown.ends_with("Extrahiere EMAILS: \r\n")) << shown;
  ASSERT_EQ(truncate((dir_ / "box").c_str(), 200'000), 0);
  ReadToTheEnd(output[0], shown);
  close(output[0]);
  EXPECT_EQ(Finish(run), 0);
  const std::size_t dots = shown.find_first_not_of('.', shown.find("\r\n.") + 2) - (shown.find("\r\n.") + 2);
  ASSERT_GT(dots, 0u);
  ASSERT_LT(dots, messages.size());
  ExpectEndsWithReport(shown, "Extrahiere EMAILS: \r\n" + std::string(dots, '.'), "Input/Output error (EInOutError)");
  for (std::size_t i = 0; i + 1 < dots; ++i) {
    const std::string number = std::to_string(i);
    const std::string name = "M" + std::string(7 - number.size(), '0') + number + ".msg";
    ExpectSameBytes(Contents(dir_ / name), messages[i], name);
  }
}

TEST_F(WholeRunTest, TheDotOfAMessageStillBeingReadShowsWhileItIsRead) {
  // The folder comes from a pipe that stops in the middle of the first message,
  // so the run waits there; its dot must not wait with it.
  signal(SIGPIPE, SIG_IGN);
  int folder[2];
  int output[2];
  ASSERT_EQ(pipe2(folder, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(output, O_CLOEXEC), 0);
  const pid_t run = Start({"-nr0", "-telm", "/dev/stdin"}, output[1], {.stdin_fd = folder[0]});
  close(folder[0]);
  close(output[1]);
  WriteToPipe(folder[1], "From a\nthe first line of a long message\n");
  std::string shown;
  ReadUntilItEndsWith(output[0], shown, "Extrahiere EMAILS: \r\n.");
  EXPECT_TRUE(shown.ends_with("Extrahiere EMAILS: \r\n.")) << shown;
  WriteToPipe(folder[1], "and its last line\n");
  close(folder[1]);
  ReadToTheEnd(output[0], shown);
  close(output[0]);
  EXPECT_EQ(Finish(run), 0);
  EXPECT_TRUE(shown.ends_with("Extrahiere EMAILS: \r\n.\r\nEs wurden 1 Mail-Dateien erzeugt!\r\n")) << shown;
  EXPECT_EQ(Contents(dir_ / "M0000000.msg"), "From: a\r\nthe first line of a long message\r\nand its last line\r\n");
}

}  // namespace
