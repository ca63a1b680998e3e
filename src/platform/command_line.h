// The process's start: the argument string, the console and its signals.
#pragma once

#include <string>

namespace platform {

// The program's arguments (argv[1] onward) joined by one blank each: the one
// argument string that the program splits itself.
std::string ArgumentString(int argc, const char* const* argv);

// A closed standard output or a file-size limit must never end the run:
// SIGPIPE and SIGXFSZ are ignored, so the write fails instead; standard input,
// output and error that are not open at all are held by /dev/null. Then the
// console is prepared (PrepareConsole).
void PrepareProcess();

}  // namespace platform
