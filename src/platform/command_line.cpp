// Builds the single argument string from argv and prepares the process.
#include "platform/command_line.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "platform/console.h"

namespace platform {

std::string ArgumentString(int argc, const char* const* argv) {
  std::string joined;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) joined += ' ';
    joined += argv[i];
  }
  return joined;
}

void PrepareProcess() {
  // Started with standard input, output or error closed, the program's next open
  // would take that number, and console texts would land in a message file.
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
      const int placeholder = ::open("/dev/null", O_RDWR);
      if (placeholder >= 0 && placeholder != fd) ::close(placeholder);
    }
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
  // A file over the size limit fails its write like a full disk instead.
  sigaction(SIGXFSZ, &ignore, nullptr);
  PrepareConsole();
}

}  // namespace platform
