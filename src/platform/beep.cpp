// The beep goes to the controlling terminal, so it never mixes into redirected output.
#include "platform/beep.h"

#include <fcntl.h>
#include <unistd.h>

namespace platform {

void Beep() {
  int fd = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  const char bell = '\a';
  [[maybe_unused]] ssize_t ignored = ::write(fd, &bell, 1);
  ::close(fd);
}

}  // namespace platform
