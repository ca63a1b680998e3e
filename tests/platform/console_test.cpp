// How console texts reach standard output: at once on a terminal, held
// briefly anywhere else, and never lost or reordered.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/console.h"
#include "support/slow_reader.h"

namespace {

constexpr int kGenerousWaitMilliseconds = 10'000;

// What can be read from `fd` right now, without waiting.
std::string ReadyBytes(int fd) {
  std::string bytes;
  char buffer[256];
  pollfd ready{fd, POLLIN, 0};
  while (poll(&ready, 1, 0) == 1 && (ready.revents & POLLIN) != 0) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return bytes;
}

// Exactly `n` bytes from `fd`, or fewer if they do not all come within the
// generous wait.
std::string WaitForBytes(int fd, std::size_t n) {
  std::string bytes;
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  while (bytes.size() < n) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long waited = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1'000'000;
    if (waited >= kGenerousWaitMilliseconds) break;
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(kGenerousWaitMilliseconds - waited)) != 1) continue;
    char buffer[256];
    const std::size_t wanted = n - bytes.size() < sizeof buffer ? n - bytes.size() : sizeof buffer;
    const ssize_t got = read(fd, buffer, wanted);
    if (got <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return bytes;
}

// The hold timer's signal cannot arrive while every signal is blocked, so what
// is ready to read shows exactly what the other rules wrote out.
void BlockEverySignal() {
  sigset_t all;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, nullptr);
}

// Runs `steps` in a child whose standard output is `output`; the child's
// exit status is 0 when every check inside it held.
void InChild(int output, void (*steps)()) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(output, STDOUT_FILENO);
    steps();
    _exit(0);
  }
  int status = -1;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

int pipe_reader = -1;

// Exits with a status naming the step (never 0) whose output was not as expected.
void Expect(int step, const std::string& wanted) {
  if (ReadyBytes(pipe_reader) != wanted) _exit(step);
}

TEST(Console, AwayFromATerminalTextsAreHeldUntilALineEndOrAFullHoldAndComeOutInOrder) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pipe_reader = fds[0];
  InChild(
      fds[1],
      [] {
        platform::PrepareConsole();
        BlockEverySignal();
        platform::ConsoleWrite("\r\n");
        Expect(1, "\r\n");
        platform::ConsoleWrite("Extrahiere EMAILS: ");
        Expect(2, "");
        platform::ConsoleWrite("\r\n");
        Expect(3, "Extrahiere EMAILS: \r\n");
        platform::ConsoleWrite(".");
        platform::ConsoleWrite(".");
        Expect(4, "");
        platform::ConsoleWrite("\r\nEs wurden 2 Mail-Dateien erzeugt!\r\n");
        Expect(5, "..\r\nEs wurden 2 Mail-Dateien erzeugt!\r\n");
        platform::ConsoleWrite(".");
        platform::FlushConsole();
        Expect(6, ".");
        // 4 KiB fill the hold; a text that does not fit writes them out first.
        for (int i = 0; i < 4096; ++i) platform::ConsoleWrite(".");
        Expect(7, "");
        platform::ConsoleWrite("x");
        Expect(8, std::string(4096, '.'));
        platform::FlushConsole();
        Expect(9, "x");
        // A text longer than the hold goes out whole, after what was held.
        platform::ConsoleWrite(".");
        platform::ConsoleWrite(std::string(10000, 'x'));
        Expect(10, "." + std::string(10000, 'x'));
      });
  close(fds[0]);
  close(fds[1]);
}

TEST(Console, AwayFromATerminalAHeldTextGoesOutEvenWhenNothingElseIsPrinted) {
  // Each round's texts are printed, then the child only waits for the next
  // round; what it printed can reach the pipe only through the hold timer.
  const std::vector<std::vector<std::string>> rounds = {
      {"Extrahiere EMAILS: \r\n", "."},
      {"."},
      {".", "\r\n", "."},  // held while the timer of the first dot still runs
      {".", ".", "."},
  };
  int output[2];
  int control[2];
  ASSERT_EQ(pipe(output), 0);
  ASSERT_EQ(pipe(control), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(output[1], STDOUT_FILENO);
    close(output[0]);
    close(control[1]);
    platform::PrepareConsole();
    for (std::size_t round = 0;; ++round) {
      if (round < rounds.size()) {
        for (const std::string& text : rounds[round]) platform::ConsoleWrite(text);
      }
      char go;
      const ssize_t got = read(control[0], &go, 1);
      // The timer's signal must not break off the program's own waits.
      if (got < 0) _exit(errno == EINTR ? 2 : 3);
      if (got == 0) _exit(0);
    }
  }
  close(output[1]);
  close(control[0]);
  // A child that failed early must end the rounds, not this test program.
  struct sigaction ignore {}, before {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &before);
  for (std::size_t round = 0; round < rounds.size(); ++round) {
    std::string expected;
    for (const std::string& text : rounds[round]) expected += text;
    EXPECT_EQ(WaitForBytes(output[0], expected.size()), expected) << "round " << round;
    if (write(control[1], "g", 1) != 1) break;
  }
  close(control[1]);
  sigaction(SIGPIPE, &before, nullptr);
  int status = -1;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(ReadyBytes(output[0]), "");
  close(output[0]);
}

TEST(Console, ANonBlockingOutputWithASlowReaderGetsEveryByte) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // A pipe of one page: a write of a full hold finds no room while anything is
  // left unread.
  ASSERT_GT(fcntl(fds[1], F_SETPIPE_SZ, 4096), 0);
  const std::string count_line = "Es wurden 6000 Mail-Dateien erzeugt!\r\n";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    fcntl(STDOUT_FILENO, F_SETFL, fcntl(STDOUT_FILENO, F_GETFL) | O_NONBLOCK);
    platform::PrepareConsole();
    platform::ConsoleWrite("Extrahiere EMAILS: \r\n");
    for (int i = 0; i < 6000; ++i) platform::ConsoleWrite(".");
    platform::ConsoleWrite("\r\n");
    platform::ConsoleWrite(count_line);
    platform::FlushConsole();
    _exit(0);
  }
  close(fds[1]);
  // The first line takes the one page until it is read, so the held dots find no room.
  int status = -1;
  const std::string output = test_support::ReadSlowlyAfterAPause(fds[0], child, 200, &status);
  close(fds[0]);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(output, "Extrahiere EMAILS: \r\n" + std::string(6000, '.') + "\r\n" + count_line);
}

TEST(Console, OnATerminalEachTextIsWrittenAsItIsPrinted) {
  const int controller = posix_openpt(O_RDWR | O_NOCTTY);
  if (controller < 0 || grantpt(controller) != 0 || unlockpt(controller) != 0) GTEST_SKIP() << "no terminal to test with";
  const int terminal = open(ptsname(controller), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  // The child ends without writing anything out and without a timer that could,
  // so the dot reaches the terminal only if it was written as it was printed.
  InChild(
      terminal,
      [] {
        platform::PrepareConsole();
        BlockEverySignal();
        platform::ConsoleWrite(".");
      });
  EXPECT_EQ(WaitForBytes(controller, 1), ".");
  close(terminal);
  close(controller);
}

}  // namespace
