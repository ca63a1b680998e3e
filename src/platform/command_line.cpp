// Builds the single argument string from argv and prepares the process.
#include "platform/command_line.h"

#include <csignal>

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
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
  // A file over the size limit fails its write like a full disk instead.
  sigaction(SIGXFSZ, &ignore, nullptr);
}

}  // namespace platform
