// Raising failures with a stable address, and the signal handlers that report
// processor exceptions with async-signal-safe calls only.
#include "platform/failure_frame.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <unistd.h>

#include "platform/console.h"

// Start of the program image, provided by the linker.
extern "C" const char __executable_start[];

namespace platform {
namespace {

// Signal handlers can reach only static storage; these are written once, before
// the run, and only read afterwards.
constexpr std::size_t kReportCapacity = 600;
struct PreparedReport {
  char text[kReportCapacity];
  std::size_t length;
};
PreparedReport access_violation_report;
PreparedReport illegal_instruction_report;
PreparedReport arithmetic_error_report;
// Taken by the first report, from the run or from a handler.
std::atomic<bool> report_begun{false};
static_assert(std::atomic<bool>::is_always_lock_free);
alignas(16) char alternate_stack[1 << 16];

void Prepare(PreparedReport& slot, const std::string& text) {
  slot.length = text.size() < kReportCapacity ? text.size() : kReportCapacity;
  std::memcpy(slot.text, text.data(), slot.length);
}

void OnProcessorException(int signal_number) {
  if (report_begun.exchange(true)) {
    FlushConsole();
    ::_exit(0);
  }
  const PreparedReport& report = signal_number == SIGILL   ? illegal_instruction_report
                                 : signal_number == SIGFPE ? arithmetic_error_report
                                                           : access_violation_report;
  ConsoleWrite({report.text, report.length});
  FlushConsole();
  ::_exit(0);
}

}  // namespace

std::uint32_t ImageOffset(const void* code) {
  auto offset = reinterpret_cast<std::uintptr_t>(code) - reinterpret_cast<std::uintptr_t>(__executable_start);
  return static_cast<std::uint32_t>(offset);
}

__attribute__((noinline)) void RaiseFailure(std::string_view message) {
  throw Failure{std::string(message), ImageOffset(__builtin_return_address(0))};
}

void InstallProcessorExceptionHandlers(const ProcessorExceptionReports& reports) {
  Prepare(access_violation_report, reports.access_violation);
  Prepare(illegal_instruction_report, reports.illegal_instruction);
  Prepare(arithmetic_error_report, reports.arithmetic_error);

  // A stack of its own lets the handler report a stack overflow too.
  stack_t stack{};
  stack.ss_sp = alternate_stack;
  stack.ss_size = sizeof alternate_stack;
  sigaltstack(&stack, nullptr);

  struct sigaction action {};
  action.sa_handler = OnProcessorException;
  action.sa_flags = SA_ONSTACK;
  sigfillset(&action.sa_mask);
  for (int signal_number : {SIGSEGV, SIGBUS, SIGILL, SIGFPE}) sigaction(signal_number, &action, nullptr);
}

bool BeginReport() { return !report_begun.exchange(true); }

}  // namespace platform
