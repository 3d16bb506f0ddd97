#pragma once
// Whether a program's output is a terminal it can redraw a line on.

#include <cstdio>

namespace vorn::platform {

// True when stream is a terminal that takes the control sequences a redrawn line needs
// (carriage return, and ESC [ K to clear to the end of the line). On Windows this switches
// the console to take them where it can; a console that cannot counts as no terminal.
bool IsRedrawableTerminal(std::FILE* stream);

// The terminal's width in characters now (it may change), 0 when it is not known: a line
// redrawn in place must not be wider, or it wraps and the lines above it are redrawn in the
// wrong place.
int TerminalColumns(std::FILE* stream);

}  // namespace vorn::platform
