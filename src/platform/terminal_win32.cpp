// A console takes the control sequences once told to (Windows 10 and later); the character
// devices that _isatty also counts, such as NUL, have no console mode at all.

#include <io.h>

#include <algorithm>

#include "platform/terminal.h"
#include "platform/win32_api.h"
// After <windows.h>.
#include <shellapi.h>

namespace vorn::platform {
namespace {

::HANDLE ConsoleOf(std::FILE* stream) {
  const auto handle = reinterpret_cast<::HANDLE>(::_get_osfhandle(::_fileno(stream)));
  ::DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) ? handle : nullptr;
}

}  // namespace

std::vector<std::string> ProgramArguments(int, char**) {
  std::vector<std::string> arguments;
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (!wide) return arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(win32::Utf8(wide[i]));
  ::LocalFree(wide);
  return arguments;
}

void WriteText(std::FILE* stream, std::string_view text) {
  ::HANDLE console = ConsoleOf(stream);
  if (!console) {
    std::fwrite(text.data(), 1, text.size(), stream);
    return;
  }
  std::fflush(stream);  // what went in by the stream before comes first
  const std::wstring wide = win32::Utf16(text);
  for (std::size_t at = 0; at < wide.size();) {
    ::DWORD written = 0;
    const auto chunk = static_cast<::DWORD>(std::min<std::size_t>(wide.size() - at, 8192));
    if (!::WriteConsoleW(console, wide.data() + at, chunk, &written, nullptr) || written == 0) {
      break;
    }
    at += written;
  }
}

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
