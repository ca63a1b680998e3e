// The warning beep.
#pragma once

namespace platform {

// Rings the terminal bell when there is a terminal; never writes to standard output
// and never waits.
void Beep();

}  // namespace platform
