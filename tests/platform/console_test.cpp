// How console texts reach standard output: at once on a terminal, held
// briefly anywhere else, and never lost or reordered.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/console.h"

namespace {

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

TEST(Console, AwayFromATerminalTextsAreHeldUntilALineEndAndComeOutInOrder) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pipe_reader = fds[0];
  InChild(
      fds[1],
      [] {
        platform::PrepareConsole();
        platform::ConsoleWrite("\r\n");
        Expect(9, "\r\n");
        platform::ConsoleWrite("Extrahiere EMAILS: ");
        Expect(1, "");
        platform::ConsoleWrite("\r\n");
        Expect(2, "Extrahiere EMAILS: \r\n");
        platform::ConsoleWrite(".");
        platform::ConsoleWrite(".");
        Expect(3, "");
        platform::ConsoleWrite("\r\nEs wurden 2 Mail-Dateien erzeugt!\r\n");
        Expect(4, "..\r\nEs wurden 2 Mail-Dateien erzeugt!\r\n");
        // Held text goes out with the first text printed 100 ms after the last write.
        platform::ConsoleWrite(".");
        usleep(150'000);
        platform::ConsoleWrite(".");
        Expect(5, "..");
        // After a quiet spell, a text goes out at once.
        usleep(150'000);
        platform::ConsoleWrite(".");
        Expect(8, ".");
        platform::ConsoleWrite(".");
        platform::FlushConsole();
        Expect(6, ".");
        // A text longer than the hold goes out whole, after what was held.
        platform::ConsoleWrite(".");
        platform::ConsoleWrite(std::string(10000, 'x'));
        Expect(7, "." + std::string(10000, 'x'));
      });
  close(fds[0]);
  close(fds[1]);
}

TEST(Console, OnATerminalEachTextIsWrittenAsItIsPrinted) {
  const int controller = posix_openpt(O_RDWR | O_NOCTTY);
  if (controller < 0 || grantpt(controller) != 0 || unlockpt(controller) != 0) GTEST_SKIP() << "no terminal to test with";
  const int terminal = open(ptsname(controller), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  pipe_reader = controller;
  InChild(
      terminal,
      [] {
        platform::PrepareConsole();
        platform::ConsoleWrite(".");
        usleep(50'000);
        Expect(1, ".");
      });
  close(terminal);
  close(controller);
}

}  // namespace
