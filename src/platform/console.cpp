// Console output on file descriptor 1. Away from a terminal, texts without a
// line end are held briefly, so a folder of many small messages does not cost
// one extra system call per progress dot; a one-shot timer writes them out when
// nothing else does within the longest hold.
#include "platform/console.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <unistd.h>

#include "platform/system_calls.h"

namespace platform {
namespace {

constexpr long kLongestHoldNanoseconds = 100'000'000;
constexpr std::size_t kHeldCapacity = 4096;

// Static, since the timer's handler and the handler of a processor exception
// write the held text out. `holding` and `timer` are set before either can run.
volatile std::sig_atomic_t holding = 0;
timer_t timer;
char held[kHeldCapacity];
std::atomic<std::size_t> held_length{0};
static_assert(std::atomic<std::size_t>::is_always_lock_free);

// The timer's handler may interrupt ConsoleWrite anywhere. While `busy` is set,
// the held text belongs to ConsoleWrite and the handler only asks for a
// write-out, which ConsoleWrite does before it returns.
volatile std::sig_atomic_t busy = 0;
volatile std::sig_atomic_t write_out_wanted = 0;
// Set from arming until the handler has run: while it is set, held text is
// sure to go out within the longest hold, so a text needs no timer of its own.
volatile std::sig_atomic_t timer_armed = 0;

void WriteOut(const char* data, std::size_t n) {
  // A failed write has no one to report to; WriteAll already waits out a full
  // non-blocking output, so nothing is dropped on the way.
  [[maybe_unused]] const bool written = system_calls::WriteAll(STDOUT_FILENO, data, n);
}

void WriteHeld() {
  const std::size_t length = held_length.load(std::memory_order_relaxed);
  if (length == 0) return;
  // Emptied first: a processor exception during the write then cannot write
  // the same text twice.
  held_length.store(0, std::memory_order_relaxed);
  WriteOut(held, length);
}

void Enter() {
  busy = 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

void Leave() {
  for (;;) {
    std::atomic_signal_fence(std::memory_order_seq_cst);
    busy = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (write_out_wanted == 0) return;
    Enter();
    write_out_wanted = 0;
    WriteHeld();
  }
}

void OnHoldTimer(int) {
  const int saved_errno = errno;
  timer_armed = 0;
  if (busy != 0) {
    write_out_wanted = 1;
  } else {
    WriteHeld();
  }
  errno = saved_errno;
}

void ArmTimer() {
  // Set before arming: on a stalled machine the handler may run before
  // timer_settime has even returned.
  timer_armed = 1;
  itimerspec once{};
  once.it_value.tv_nsec = kLongestHoldNanoseconds;
  if (::timer_settime(timer, 0, &once, nullptr) != 0) {
    timer_armed = 0;
    Enter();
    WriteHeld();
    Leave();
  }
}

bool MakeTimer() {
  // A real-time signal of its own leaves SIGALRM to whoever started the program.
  const int signal_number = SIGRTMIN;
  struct sigaction action {};
  action.sa_handler = OnHoldTimer;
  // The program's own reads and writes then go on as if never interrupted.
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  if (::sigaction(signal_number, &action, nullptr) != 0) return false;
  sigset_t timer_signal;
  sigemptyset(&timer_signal);
  sigaddset(&timer_signal, signal_number);
  // A mask inherited from the parent would keep the held text back for good.
  if (::sigprocmask(SIG_UNBLOCK, &timer_signal, nullptr) != 0) return false;
  sigevent event{};
  event.sigev_notify = SIGEV_SIGNAL;
  event.sigev_signo = signal_number;
  return ::timer_create(CLOCK_MONOTONIC, &event, &timer) == 0;
}

}  // namespace

void PrepareConsole() {
  // Without a timer nothing would bound the hold, so every text goes out at once.
  holding = ::isatty(STDOUT_FILENO) == 0 && MakeTimer() ? 1 : 0;
}

void FlushConsole() {
  Enter();
  WriteHeld();
  Leave();
  if (timer_armed != 0) {
    // Nothing is held now; a timer left running would only interrupt the exit.
    const itimerspec disarmed{};
    ::timer_settime(timer, 0, &disarmed, nullptr);
    timer_armed = 0;
  }
}

void ConsoleWrite(std::string_view text) {
  if (holding == 0) {
    WriteOut(text.data(), text.size());
    return;
  }
  Enter();
  std::size_t length = held_length.load(std::memory_order_relaxed);
  if (text.size() > kHeldCapacity - length) {
    WriteHeld();
    length = 0;
  }
  if (text.size() > kHeldCapacity) {
    WriteOut(text.data(), text.size());
  } else {
    std::memcpy(held + length, text.data(), text.size());
    held_length.store(length + text.size(), std::memory_order_relaxed);
    if (text.ends_with('\n')) WriteHeld();
  }
  Leave();
  if (held_length.load(std::memory_order_relaxed) != 0 && timer_armed == 0) ArmTimer();
}

}  // namespace platform
