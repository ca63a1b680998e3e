// Console output: every text goes to standard output, in the order printed.
#pragma once

#include <string_view>

namespace platform {

// Decides, once at the start, how texts reach standard output. On a terminal
// each text is written as it is printed, so the progress dots show one by one.
// Anywhere else (a file, a pipe) a run of texts without a line end, such as
// the progress dots, is held and written in one go: at the next line end, with
// the first text printed 100 ms or more after the last write, and at
// FlushConsole. Until this is called, every text is written at once.
void PrepareConsole();

// A failed write (closed output, full disk, a reader that has gone) is ignored.
// Safe to call from a signal handler.
void ConsoleWrite(std::string_view text);

// Writes out whatever text is held. Every end of the run calls it; safe to call
// from a signal handler.
void FlushConsole();

}  // namespace platform
