// A console takes the control sequences once told to (Windows 10 and later); the character
// devices that _isatty also counts, such as NUL, have no console mode at all.

#include <io.h>

#include "platform/terminal.h"
#include "platform/win32_api.h"

namespace vorn::platform {

bool IsRedrawableTerminal(std::FILE* stream) {
  const auto handle = reinterpret_cast<::HANDLE>(::_get_osfhandle(::_fileno(stream)));
  ::DWORD mode = 0;
  if (handle == INVALID_HANDLE_VALUE || !::GetConsoleMode(handle, &mode)) return false;
  return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
         ::SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

int TerminalColumns(std::FILE* stream) {
  const auto handle = reinterpret_cast<::HANDLE>(::_get_osfhandle(::_fileno(stream)));
  ::CONSOLE_SCREEN_BUFFER_INFO info{};
  if (handle == INVALID_HANDLE_VALUE || !::GetConsoleScreenBufferInfo(handle, &info)) return 0;
  return info.srWindow.Right - info.srWindow.Left + 1;
}

}  // namespace vorn::platform
