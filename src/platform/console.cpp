// Console output on file descriptor 1, unbuffered so that progress shows as it happens.
#include "platform/console.h"

#include <cerrno>
#include <unistd.h>

namespace platform {

void ConsoleWrite(std::string_view text) {
  const char* data = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    ssize_t put = ::write(STDOUT_FILENO, data, left);
    if (put < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += put;
    left -= static_cast<std::size_t>(put);
  }
}

}  // namespace platform
