// On Windows a path is looked at before it is opened, by name and then by its attributes:
// a device (COM1, NUL and the other reserved names, or a \\.\ path), a named pipe or a
// folder is refused without being opened, since opening a serial port acts on it and a pipe
// may be busy. What was opened is looked at again. Error numbers are GetLastError's.

#include <io.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "os/os.h"
#include "os/win32_api.h"

namespace vorn::platform {

namespace {

bool StartsWithNoCase(const std::string& text, std::size_t at, const char* prefix) {
  for (std::size_t i = 0; prefix[i] != '\0'; ++i) {
    if (at + i >= text.size() ||
        std::tolower(static_cast<unsigned char>(text[at + i])) != prefix[i]) {
      return false;
    }
  }
  return true;
}

// What the full path names when it lies in the device namespace (\\.\ or \\?\), where the
// reserved names end up wherever they stand; kRegular for a path of the file system.
FileKind KindByName(const std::wstring& path) {
  std::wstring wide(MAX_PATH, L'\0');
  ::DWORD length =
      ::GetFullPathNameW(path.c_str(), static_cast<::DWORD>(wide.size()), wide.data(), nullptr);
  if (length >= wide.size()) {
    wide.resize(length);
    length = ::GetFullPathNameW(path.c_str(), length, wide.data(), nullptr);
  }
  if (length == 0 || length >= wide.size()) return FileKind::kRegular;  // the open will tell
  wide.resize(length);
  const std::string full = win32::Utf8(wide);  // only its ASCII prefix is looked at
  if (!StartsWithNoCase(full, 0, "\\\\.\\") && !StartsWithNoCase(full, 0, "\\\\?\\")) {
    return FileKind::kRegular;
  }
  const bool drive =
      full.size() >= 6 && std::isalpha(static_cast<unsigned char>(full[4])) && full[5] == ':';
  if (drive || StartsWithNoCase(full, 4, "unc\\")) return FileKind::kRegular;
  return StartsWithNoCase(full, 4, "pipe\\") ? FileKind::kNamedPipe : FileKind::kDevice;
}

FileKind KindOfOpened(::HANDLE file) {
  switch (::GetFileType(file)) {
    case FILE_TYPE_DISK:
      return FileKind::kRegular;
    case FILE_TYPE_PIPE:
      return FileKind::kNamedPipe;  // or a socket: neither is served
    case FILE_TYPE_CHAR:
      return FileKind::kDevice;
    default:
      return FileKind::kOther;
  }
}

::HANDLE HandleOf(std::intptr_t handle) {
  return reinterpret_cast<::HANDLE>(handle);
}

}  // namespace

RegularFile::~RegularFile() {
  Close();
}

void RegularFile::Close() {
  if (HandleOf(m_Handle) != INVALID_HANDLE_VALUE) ::CloseHandle(HandleOf(m_Handle));
  m_Handle = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);
  m_Size = 0;
}

Status RegularFile::Open(const std::string& path) {
  Close();
  const std::wstring wide = win32::Utf16(path);
  const FileKind named = KindByName(wide);
  if (named != FileKind::kRegular) return Refused(named, 0);
  const ::DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return Refused(FileKind::kOther, static_cast<int>(::GetLastError()));
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return Refused(FileKind::kDirectory, 0);

  ::HANDLE file = ::CreateFileW(wide.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return Refused(FileKind::kOther, static_cast<int>(::GetLastError()));
  }
  FileKind kind = KindOfOpened(file);
  int error = 0;
  ::LARGE_INTEGER size{};
  if (kind == FileKind::kRegular && !::GetFileSizeEx(file, &size)) {
    kind = FileKind::kOther;
    error = static_cast<int>(::GetLastError());
  }
  if (kind != FileKind::kRegular) {
    ::CloseHandle(file);
    return Refused(kind, error);
  }
  m_Handle = reinterpret_cast<std::intptr_t>(file);
  m_Size = size.QuadPart > 0 ? static_cast<std::uint64_t>(size.QuadPart) : 0;
  return {};
}

Result<std::size_t> RegularFile::Read(std::uint8_t* into, std::size_t count) {
  if (HandleOf(m_Handle) == INVALID_HANDLE_VALUE) {
    return Error(Failure::kRead, ERROR_INVALID_HANDLE, SystemErrorText(ERROR_INVALID_HANDLE));
  }
  // ReadFile takes 32-bit counts; the caller reads on for the rest.
  const auto chunk = static_cast<::DWORD>(std::min<std::size_t>(count, 1u << 30));
  ::DWORD read = 0;
  if (!::ReadFile(HandleOf(m_Handle), into, chunk, &read, nullptr)) {
    const int error = static_cast<int>(::GetLastError());
    return Error(Failure::kRead, error, SystemErrorText(error));
  }
  return std::size_t{read};
}

std::FILE* OpenFile(const std::string& path, const char* mode) {
  return ::_wfopen(win32::Utf16(path).c_str(), win32::Utf16(mode).c_str());
}

// The system's message for the error, as FormatMessage gives it.
namespace {

std::string SystemMessage(::DWORD error) {
  // Wide, so that a message in the user's language is not turned into the ANSI code page.
  wchar_t* text = nullptr;
  const ::DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = win32::Utf8(std::wstring_view(text ? text : L"", text ? length : 0));
  ::LocalFree(text);
  for (char& c : message) {
    if (c == '\r' || c == '\n') c = ' ';  // some messages span lines
  }
  while (!message.empty() && message.back() == ' ') message.pop_back();
  // Without its full stop, as strerror's texts are, so that vorn's own text can follow it:
  // "File not found; served 0/1000000", not "File not found.; served ...".
  if (!message.empty() && message.back() == '.') message.pop_back();
  if (message.empty()) message = "system error " + std::to_string(error);
  return message;
}

}  // namespace

std::string SystemErrorText(int error) {
  return SystemMessage(static_cast<::DWORD>(error));
}

std::string DeviceOpenErrorText(int error, const std::string&, long) {
  const auto code = static_cast<::DWORD>(error);
  switch (code) {
    case ERROR_INVALID_FUNCTION:  // what the driver says of a file or pipe asked for comm state
      return "it is not a serial device";
    case ERROR_ACCESS_DENIED:  // the system's answer while another program has the port open
      return SystemMessage(code) + "\nhint: a port is refused so while another program has it open";
    default:
      return SystemMessage(code);
  }
}

namespace {

// ERROR_NO_SUCH_DEVICE, which mingw-w64's headers do not name.
constexpr DWORD kErrorNoSuchDevice = 433;

}  // namespace

bool DeviceMissingError(int error) {
  switch (static_cast<DWORD>(error)) {
    case ERROR_FILE_NOT_FOUND:  // no such port (yet)
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DEV_NOT_EXIST:  // an adapter being unplugged
    // What a USB adapter's port gives while it is enumerated again (after a reset, or
    // plugged back): it comes back by itself.
    case ERROR_GEN_FAILURE:
    case kErrorNoSuchDevice:
    case ERROR_DEVICE_NOT_CONNECTED:
      return true;
    default:
      return false;
  }
}

// The console's control handler: Ctrl+C and Ctrl+Break raise the flag. Closing the console,
// logging off and shutting down raise it too; the system ends the process when the handler
// returns, so the handler waits a little first, for the program to close its port and end.
namespace {

// Below the five seconds the system gives a console program before it ends it anyway.
constexpr ::DWORD kSessionEndGraceMs = 4000;

std::atomic<bool>* g_flag = nullptr;

::BOOL WINAPI OnConsoleControl(::DWORD event) {
  if (g_flag) g_flag->store(true);
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      return TRUE;
    default:
      ::Sleep(kSessionEndGraceMs);  // the program's end usually comes first and ends this too
      return TRUE;
  }
}

}  // namespace

void CatchInterrupts(std::atomic<bool>& flag) {
  g_flag = &flag;
  ::SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

int CaughtSignal() {
  return 0;
}

void IgnoreBrokenPipes() {
}  // a write to a broken pipe fails on Windows; no signal ends the program

// A console takes the control sequences once told to (Windows 10 and later); the character
// devices that _isatty also counts, such as NUL, have no console mode at all.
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

std::string EnvironmentVariable(const char* name) {
  const std::wstring wide = win32::Utf16(name);
  const ::DWORD length = ::GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
  if (length == 0) return "";
  std::vector<wchar_t> value(length);
  if (::GetEnvironmentVariableW(wide.c_str(), value.data(), length) != length - 1) return "";
  return win32::Utf8(value.data());
}

namespace {

Error FolderReason(const std::wstring& path, ::DWORD error) {
  const int code = static_cast<int>(error);
  return Error(Failure::kSystem, code,
               "cannot use the folder " + win32::Utf8(path) + ": " + SystemErrorText(code));
}

}  // namespace

std::string UserFolderPath(const Environment& environment) {
  std::string folder = environment("APPDATA");
  while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  return folder.empty() ? "" : folder + "\\vorn";
}

Status EnterUserFolder(const std::string& path) {
  if (path.empty()) {
    return Error(Failure::kSystem, "no folder for the per-user folder (APPDATA is not set)");
  }
  const std::wstring wide = win32::Utf16(path);
  // Each missing folder on the way; one that exists is taken as it is. The first separator
  // after a drive or a share's name starts the walk.
  for (std::size_t at = wide.find_first_of(L"\\/", 3);; at = wide.find_first_of(L"\\/", at + 1)) {
    const std::wstring part = wide.substr(0, at);
    if (!part.empty() && part.back() != L':' && !::CreateDirectoryW(part.c_str(), nullptr)) {
      const ::DWORD error = ::GetLastError();
      // Access denied to a folder that exists (C:\Users) is no matter; to one that does
      // not, it is why the folder cannot be used, not the "File not found" entering it gives.
      const bool there = ::GetFileAttributesW(part.c_str()) != INVALID_FILE_ATTRIBUTES;
      if (error != ERROR_ALREADY_EXISTS && !(error == ERROR_ACCESS_DENIED && there)) {
        return FolderReason(part, error);
      }
    }
    if (at == std::wstring::npos) break;
  }
  if (!::SetCurrentDirectoryW(wide.c_str())) return FolderReason(wide, ::GetLastError());
  return {};
}

}  // namespace vorn::platform
