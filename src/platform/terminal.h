#pragma once
// A command-line program's arguments and output, and whether its output is a terminal it can
// redraw a line on. Texts are UTF-8 on every platform.

#include <cstdarg>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::platform {

// The arguments after the program's name, in UTF-8. On Windows they are taken from the wide
// command line: argv holds them in the ANSI code page, which loses what it cannot show.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Writes UTF-8 text to the stream. A Windows console takes it through WriteConsoleW, so that
// every character shows whatever the console's code page; anything else gets the bytes.
void WriteText(std::FILE* stream, std::string_view text);

// printf into WriteText. The formats are the C99 ones (%zu) on every platform: mingw-w64's
// C++ runtime formats by its own rules, not msvcrt's.
#ifdef _WIN32
#define VORN_PRINTF_FORMAT __attribute__((format(gnu_printf, 2, 3)))
#else
#define VORN_PRINTF_FORMAT __attribute__((format(printf, 2, 3)))
#endif
VORN_PRINTF_FORMAT inline void PrintText(std::FILE* stream, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  if (length > 0) {
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, again);
    text.pop_back();
    WriteText(stream, text);
  }
  va_end(again);
}

// True when stream is a terminal that takes the control sequences a redrawn line needs
// (carriage return, and ESC [ K to clear to the end of the line). On Windows this switches
// the console to take them where it can; a console that cannot counts as no terminal.
bool IsRedrawableTerminal(std::FILE* stream);

// The terminal's width in characters now (it may change), 0 when it is not known: a line
// redrawn in place must not be wider, or it wraps and the lines above it are redrawn in the
// wrong place.
int TerminalColumns(std::FILE* stream);

}  // namespace vorn::platform
