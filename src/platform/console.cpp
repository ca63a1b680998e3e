// Console output on file descriptor 1. Away from a terminal, texts without a
// line end are held briefly, so a folder of many small messages does not cost
// one extra system call per progress dot.
#include "platform/console.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <unistd.h>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kLongestHold = std::chrono::milliseconds(100);
constexpr std::size_t kHeldCapacity = 4096;

// Static so that the signal handler of a processor exception can write the
// held text out before its report.
bool holding = false;
char held[kHeldCapacity];
volatile std::size_t held_length = 0;
Clock::time_point last_written_out;

void WriteOut(const char* data, std::size_t left) {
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

}  // namespace

void PrepareConsole() { holding = ::isatty(STDOUT_FILENO) == 0; }

void FlushConsole() {
  const std::size_t length = held_length;
  held_length = 0;
  WriteOut(held, length);
}

void ConsoleWrite(std::string_view text) {
  if (!holding) {
    WriteOut(text.data(), text.size());
    return;
  }
  if (text.size() > kHeldCapacity - held_length) {
    FlushConsole();
    if (text.size() > kHeldCapacity) {
      WriteOut(text.data(), text.size());
      return;
    }
  }
  std::memcpy(held + held_length, text.data(), text.size());
  held_length = held_length + text.size();
  // After a quiet spell a text goes out at once, so the dot of a slow message
  // shows while that message is written.
  const Clock::time_point now = Clock::now();
  if (text.ends_with('\n') || now - last_written_out >= kLongestHold) {
    FlushConsole();
    last_written_out = now;
  }
}

}  // namespace platform
