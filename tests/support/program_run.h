// Whole runs of the built program: starting one in a place of the test's
// choosing, feeding and reading its pipes, and what its output ends with.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

// Where a run takes place: its working directory, its TMP and its standard input
// (the test's own when -1).
struct Place {
  std::filesystem::path directory = {};
  std::string tmp = ".";
  int stdin_fd = -1;
};

// Standard output not open at all.
inline constexpr int kClosedStdout = -1;

// Starts TOLVANE_BINARY; its stdout goes to `stdout_fd`, or is not open for kClosedStdout.
inline pid_t StartProgram(const std::vector<std::string>& arguments, int stdout_fd, const Place& place) {
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(place.directory.c_str()) != 0) _exit(98);
    // A run that hangs is ended, and counts as one that did not exit.
    alarm(120);
    setenv("TMP", place.tmp.c_str(), 1);
    if (place.stdin_fd >= 0) dup2(place.stdin_fd, STDIN_FILENO);
    if (stdout_fd == kClosedStdout) {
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

// The exit status, or -1 when the program did not exit.
inline int FinishProgram(pid_t child) {
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline void WriteToPipe(int fd, const std::string& bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
    ASSERT_GT(put, 0);
    done += static_cast<std::size_t>(put);
  }
}

// Reads `fd` into `shown` until `shown` ends with `end`, or nothing comes for ten
// seconds, or `fd` ends.
inline void ReadUntilItEndsWith(int fd, std::string& shown, std::string_view end) {
  char buffer[4096];
  pollfd readable{fd, POLLIN, 0};
  while (!shown.ends_with(end) && poll(&readable, 1, 10'000) == 1) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) break;
    shown.append(buffer, static_cast<std::size_t>(got));
  }
}

inline void ReadToTheEnd(int fd, std::string& shown) {
  char buffer[4096];
  for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) shown.append(buffer, static_cast<std::size_t>(got));
}

// Runs the program to its end with its stdout read through a pipe.
inline std::string RunReadingStdout(const std::vector<std::string>& arguments, const Place& place, int* exit_status) {
  int output[2];
  if (pipe2(output, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "no pipe";
    return "";
  }
  const pid_t child = StartProgram(arguments, output[1], place);
  close(output[1]);
  std::string shown;
  ReadToTheEnd(output[0], shown);
  close(output[0]);
  *exit_status = FinishProgram(child);
  return shown;
}

// Waits, for a minute at the most, until the condition holds.
template <typename Condition>
bool WaitFor(Condition condition) {
  for (int i = 0; i < 6000; ++i) {
    if (condition()) return true;
    usleep(10'000);
  }
  return false;
}

// The output ends with `before`, then the error report of `message` (its eight
// address digits aside).
inline void ExpectEndsWithReport(const std::string& output, const std::string& before, const std::string& message) {
  const std::string start = before + "Exception occured: " + message + " at $";
  const std::size_t at = output.rfind(start);
  ASSERT_NE(at, std::string::npos) << output;
  EXPECT_EQ(output.substr(at + start.size() + 8), "\r\nProgram is terminated.\r\n");
}

}  // namespace test_support
