// Console output: every text goes to standard output, in the order printed.
#pragma once

#include <string_view>

namespace platform {

// Decides, once at the start, how texts reach standard output. On a terminal
// each text is written as it is printed, so the progress dots show one by one.
// Anywhere else (a file, a pipe) a run of texts without a line end, such as
// the progress dots, is held and written in one go: at the next line end, when
// 4 KiB are held, at FlushConsole, and at the latest 100 ms after the first of
// them was printed, by a timer whose real-time signal (SIGRTMIN) is handled
// with SA_RESTART. Until this is called, every text is written at once.
void PrepareConsole();

// A failed write (closed output, full disk, a reader that has gone) is ignored;
// an output in non-blocking mode is waited for, so no byte is dropped. Safe to
// call from a signal handler that ends the process.
void ConsoleWrite(std::string_view text);

// Writes out whatever text is held and stops the timer. Every end of the run
// calls it; safe to call from a signal handler that ends the process.
void FlushConsole();

}  // namespace platform
