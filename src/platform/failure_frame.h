// The one failure frame around a run: failures raised by the program's own
// operations, and processor exceptions, both end in one report.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// What a failing operation hands to the frame.
struct Failure {
  std::string message;
  std::uint32_t address = 0;  // 0 when the failure carries no address
};

// Throws a Failure whose address is the raising call site's offset within the
// program image, so that it is the same from run to run.
[[noreturn]] void RaiseFailure(std::string_view message);

// The offset of a code address within the program image (low 32 bits).
std::uint32_t ImageOffset(const void* code);

// The reports for processor exceptions, prepared before the run, since a signal
// handler may only write them out.
struct ProcessorExceptionReports {
  std::string access_violation;     // SIGSEGV, SIGBUS
  std::string illegal_instruction;  // SIGILL
  std::string arithmetic_error;     // SIGFPE
};

// Each report is written to standard output as it stands; the process then ends
// with exit status 0.
void InstallProcessorExceptionHandlers(const ProcessorExceptionReports& reports);

// True for the first report of a run only: a failure while reporting never starts
// a second report.
bool BeginReport();

}  // namespace platform
