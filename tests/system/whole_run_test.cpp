// Whole runs of the program where a golden folder cannot show it: a standard
// output whose reader has gone or that is slow and non-blocking, FIFOs in the
// way, and a folder of many messages.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/test_directory.h"

namespace {

namespace fs = std::filesystem;

class WholeRunTest : public ::testing::Test {
 protected:
  static constexpr int kClosed = -1;

  // Runs the program in the test directory with TMP set to `tmp` (by default the
  // test directory); stdout goes to `stdout_fd`, or is not open at all for
  // kClosed. Returns the exit status, or -1 when the program did not exit.
  int Run(const std::vector<std::string>& arguments, int stdout_fd, const std::string& tmp = ".") {
    return Wait(Start(arguments, stdout_fd, tmp));
  }

  // Starts the program as Run does; Wait ends it.
  pid_t Start(const std::vector<std::string>& arguments, int stdout_fd, const std::string& tmp = ".") {
    const pid_t child = fork();
    if (child == 0) {
      if (chdir(dir_.c_str()) != 0) _exit(98);
      // A run that hangs is ended, and counts as one that did not exit.
      alarm(120);
      setenv("TMP", tmp.c_str(), 1);
      if (stdout_fd == kClosed) {
        close(STDOUT_FILENO);
      } else {
        dup2(stdout_fd, STDOUT_FILENO);
      }
      std::vector<char*> argv{const_cast<char*>(TOLVANE_BINARY)};
      for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
      argv.push_back(nullptr);
      execv(TOLVANE_BINARY, argv.data());
      _exit(99);
    }
    return child;
  }

  static int Wait(pid_t child) {
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Runs with stdout captured.
  std::string RunCapturing(const std::vector<std::string>& arguments, int* exit_status,
                           const std::string& tmp = ".") {
    const std::string captured = (dir_ / ".stdout").string();
    FILE* out = std::fopen(captured.c_str(), "w");
    *exit_status = Run(arguments, fileno(out), tmp);
    std::fclose(out);
    std::string bytes = Contents(captured);
    fs::remove(captured);
    return bytes;
  }

  static std::string Contents(const fs::path& path) { return test_support::ReadBytes(path); }

  // The output ends with `before`, then the error report of `message` (its eight
  // address digits aside).
  static void ExpectEndsWithReport(const std::string& output, const std::string& before, const std::string& message) {
    const std::string start = before + "Exception occured: " + message + " at $";
    const std::size_t at = output.rfind(start);
    ASSERT_NE(at, std::string::npos) << output;
    EXPECT_EQ(output.substr(at + start.size() + 8), "\r\nProgram is terminated.\r\n");
  }

  void EmptyTheDirectory() {
    for (const auto& entry : fs::directory_iterator(dir_)) fs::remove(entry.path());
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
  // just that, and one byte more; alone, and with the first message file a hard
  // link to the scratch file, which is refused before it can cut the chunk.
  for (const std::size_t scratch_bytes : {262143u, 262144u, 262145u}) {
    for (const bool linked : {false, true}) {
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
      if (linked) {
        std::ofstream(dir_ / "dummy").close();
        fs::create_hard_link(dir_ / "dummy", dir_ / "M0000000.msg");
      }
      int exit_status = -1;
      const std::string output = RunCapturing({"-nr0", "-texchange", "export"}, &exit_status);
      EXPECT_EQ(exit_status, 0);
      if (!linked) {
        EXPECT_TRUE(output.ends_with("Extrahiere EMAILS: \r\n..\r\nEs wurden 2 Mail-Dateien erzeugt!\r\n")) << output;
        EXPECT_EQ(Contents(dir_ / "M0000000.msg"), message) << scratch_bytes;
        EXPECT_EQ(Contents(dir_ / "M0000001.msg"), "From: al\r\n");
      } else {
        ExpectEndsWithReport(output, "Extrahiere EMAILS: \r\n.", "Cannot overwrite input file.");
        EXPECT_EQ(Contents(dir_ / "dummy"), chunk) << scratch_bytes;
        EXPECT_FALSE(fs::exists(dir_ / "M0000001.msg"));
      }
    }
  }
}

TEST_F(WholeRunTest, AScratchFileThatIsADeviceIsReadBackFromTheDevice) {
  // A TMP of 255 characters leaves no room for "\dummy": the scratch file is the
  // null device itself, which gives nothing back and cannot be cut to size 0.
  std::ofstream(dir_ / "export", std::ios::binary) << "An: bob\nbody\n----------\nVon: al\n";
  const std::string null_device = "/dev/" + std::string(246, '/') + "null";
  ASSERT_EQ(null_device.size(), 255u);
  int exit_status = -1;
  const std::string output = RunCapturing({"-nr0", "-texchange", "export"}, &exit_status, null_device);
  EXPECT_EQ(exit_status, 0);
  EXPECT_TRUE(output.ends_with("Extrahiere EMAILS: \r\n..\r\nEs wurden 2 Mail-Dateien erzeugt!\r\n"));
  EXPECT_EQ(Contents(dir_ / "M0000000.msg"), "");
  EXPECT_EQ(Contents(dir_ / "M0000001.msg"), "");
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
  const pid_t child = Start({"-nr0", "-telm", "box"}, fds[1]);
  close(fds[1]);
  // The banner takes the one page until it is read, so the first 4 KiB of dots
  // find no room. A run that dropped them would end within this pause; one that
  // waits for room is still waiting (a busy machine only makes the check weaker).
  int status = 0;
  pid_t ended = 0;
  for (int waited = 0; waited < 1000 && ended == 0; ++waited) {
    ended = waitpid(child, &status, WNOHANG);
    if (ended == 0) usleep(1000);
  }
  std::string output;
  char buffer[100];
  for (ssize_t got; (got = read(fds[0], buffer, sizeof buffer)) > 0;) {
    output.append(buffer, static_cast<std::size_t>(got));
    usleep(200);
  }
  close(fds[0]);
  if (ended == 0) {
    EXPECT_EQ(Wait(child), 0);
  } else {
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  EXPECT_EQ(output,
            "\r\nTolvane 1.20 f\x81r OS/2\r\nKonvertiert Mailordner in PM-MAIL-Maildateien.\r\n"
            "Der Mailordner selbst bleibt unveraendert.\r\nExtrahiere EMAILS: \r\n" +
                std::string(kMessages, '.') + "\r\nEs wurden 6000 Mail-Dateien erzeugt!\r\n");
  EXPECT_EQ(Contents(dir_ / "M0005999.msg"), "From: a\r\n5999\r\n");
}

TEST_F(WholeRunTest, AnyArgumentsGetAnAnswerAndExitStatusZero) {
  std::ofstream(dir_ / "box", std::ios::binary) << "From a\n1\n";
  // Blanks, quotes, redirection characters, option-like starts and bytes above 0x7F;
  // no "/" or "\\", so every name stays inside the test directory.
  const std::string alphabet = " \"'|<>-$+0123456789nrNRtTelmxchgpsudoabEXCHANGE\t\x81\xe1\x1a\r";
  const std::string banner = "\r\nTolvane 1.20 f\x81r OS/2\r\n";
  std::srand(7);
  for (int round = 0; round < 150; ++round) {
    std::vector<std::string> arguments;
    const int count = std::rand() % 7;
    for (int i = 0; i < count; ++i) {
      std::string argument;
      const int length = std::rand() % 4 == 0 ? 200 + std::rand() % 150 : std::rand() % 12;
      for (int j = 0; j < length; ++j) argument += alphabet[static_cast<std::size_t>(std::rand()) % alphabet.size()];
      arguments.push_back(argument);
    }
    if (round % 3 == 0 && count >= 3) arguments[count - 1] = "box";
    int exit_status = -1;
    const std::string output = RunCapturing(arguments, &exit_status);
    EXPECT_EQ(exit_status, 0) << "round " << round;
    EXPECT_EQ(output.substr(0, banner.size()), banner) << "round " << round;
  }
  EXPECT_EQ(Contents(dir_ / "box"), "From a\n1\n");
}

}  // namespace
