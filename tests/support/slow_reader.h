// Reading a child's standard output slowly, to show that nothing is dropped
// when the output cannot take more for a while.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <string>

namespace test_support {

// Gives `child` up to `pause_ms` milliseconds to end while nobody reads `fd`:
// a child that dropped what found no room would end within the pause, one that
// waits for room would not (a busy machine only makes the check weaker). Then
// reads `fd` to its end a hundred bytes at a time. The child's wait status goes
// to `status`.
inline std::string ReadSlowlyAfterAPause(int fd, pid_t child, int pause_ms, int* status) {
  pid_t ended = 0;
  for (int waited = 0; waited < pause_ms && ended == 0; ++waited) {
    ended = waitpid(child, status, WNOHANG);
    if (ended == 0) usleep(1000);
  }
  std::string output;
  char buffer[100];
  for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) {
    output.append(buffer, static_cast<std::size_t>(got));
    usleep(200);
  }
  if (ended == 0) waitpid(child, status, 0);
  return output;
}

}  // namespace test_support
