// Failure addresses, and the report a processor exception gives.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/console.h"
#include "platform/failure_frame.h"
#include "tolvane/console_texts.h"

namespace {

// Returns the address carried by the platform::Failure that raise_failure throws, or 0 when
// nothing is thrown, which the nonzero check below then rejects.
std::uint32_t AddressOf(void (*raise_failure)()) {
  try {
    raise_failure();
  } catch (const platform::Failure& failure) {
    return failure.address;
  }
  return 0;
}

// noinline keeps each raise inside its own small function, so its address falls within that
// function's code, as the range check below needs.
[[gnu::noinline]] void RaiseHere() { platform::RaiseFailure("here"); }
[[gnu::noinline]] void RaiseThere() { platform::RaiseFailure("there"); }

TEST(FailureFrame, TheAddressNamesTheRaisingSite) {
  const std::uint32_t here = AddressOf(RaiseHere);
  EXPECT_NE(here, 0u);
  EXPECT_EQ(AddressOf(RaiseHere), here);
  EXPECT_NE(AddressOf(RaiseThere), here);
  // The offset of the call inside RaiseHere, within the program image.
  const std::uint32_t function = platform::ImageOffset(reinterpret_cast<const void*>(&RaiseHere));
  // Past the start of RaiseHere and within 512 bytes of it, i.e. inside that function.
  EXPECT_GT(here, function);
  EXPECT_LT(here, function + 512);
}

// Runs `crash` in a child whose standard output is a pipe, after two progress
// dots that the console still holds; returns what it printed.
std::string ReportOfChildCrash(void (*crash)(), int* exit_status) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  const pid_t child = fork();
  if (child == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    platform::PrepareConsole();
    // The console is prepared first, so the two dots are still held when the crash comes; the
    // expected report starts with "..", so the handler must write them out first.
    platform::InstallProcessorExceptionHandlers(tolvane::ProcessorExceptionReports());
    platform::ConsoleWrite(".");
    platform::ConsoleWrite(".");
    crash();
    // Reached only if crash() returned; 42 then fails the status check.
    _exit(42);
  }
  // Without closing this write end, read() below would never see end of file after the child ends.
  close(fds[1]);
  std::string output;
  char buffer[512];
  for (ssize_t got; (got = read(fds[0], buffer, sizeof buffer)) > 0;) output.append(buffer, static_cast<std::size_t>(got));
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  *exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return output;
}

TEST(FailureFrame, AProcessorExceptionEndsTheRunWithAReportAndStatusZero) {
  struct Case {
    int signal_number;
    std::string report;
  };
  const Case cases[] = {
      {SIGSEGV, "..Exception occured: Access violation (EAccessViolation)\r\nProgram is terminated.\r\n"},
      {SIGBUS, "..Exception occured: Access violation (EAccessViolation)\r\nProgram is terminated.\r\n"},
      {SIGILL, "..Exception occured: Illegal instruction (EIllegalInstruction)\r\nProgram is terminated.\r\n"},
      {SIGFPE, "..Exception occured: Arithmetic error (EMathError)\r\nProgram is terminated.\r\n"},
  };
  for (const Case& c : cases) {
    // Static so the lambda can stay captureless, as the function-pointer parameter requires.
    static int signal_number;
    signal_number = c.signal_number;
    int exit_status = -1;
    const std::string report = ReportOfChildCrash([] { raise(signal_number); }, &exit_status);
    EXPECT_EQ(report, c.report) << c.signal_number;
    EXPECT_EQ(exit_status, 0);
  }
}

}  // namespace
