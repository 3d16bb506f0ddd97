#pragma once
// Whether a program's output is a terminal it can redraw a line on.

#include <cstdio>

namespace vorn::platform {

// True when stream is a terminal that takes the control sequences a redrawn line needs
// (carriage return, and ESC [ K to clear to the end of the line). On Windows this switches
// the console to take them where it can; a console that cannot counts as no terminal.
bool IsRedrawableTerminal(std::FILE* stream);

}  // namespace vorn::platform
