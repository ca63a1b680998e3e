// Console output: every text goes to standard output as it is printed.
#pragma once

#include <string_view>

namespace platform {

// A failed write (closed output, full disk, a reader that has gone) is ignored.
// Safe to call from a signal handler.
void ConsoleWrite(std::string_view text);

}  // namespace platform
