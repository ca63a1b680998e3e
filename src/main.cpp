// Tolvane: splits one mail folder into numbered message files. The one failure
// frame of the run is here; every path ends with exit status 0.
#include <new>

#include "platform/command_line.h"
#include "platform/console.h"
#include "platform/failure_frame.h"
#include "tolvane/console_texts.h"
#include "tolvane/tolvane.h"

namespace {

void Report(const platform::Failure& failure) {
  if (platform::BeginReport()) platform::ConsoleWrite(tolvane::ErrorReport(failure));
}

}  // namespace

int main(int argc, char** argv) {
  platform::PrepareProcess();
  platform::InstallProcessorExceptionHandlers(tolvane::ProcessorExceptionReports());
  try {
    tolvane::Tolvane run(platform::ArgumentString(argc, argv));
    run.Run();
  } catch (const platform::Failure& failure) {
    Report(failure);
  } catch (const std::bad_alloc&) {
    Report({std::string(tolvane::kOutOfMemory), 0});
  }
  platform::FlushConsole();
  return 0;
}
