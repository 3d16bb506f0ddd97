// On Windows a path is looked at before it is opened, by name and then by its attributes:
// a device (COM1, NUL and the other reserved names, or a \\.\ path), a named pipe or a
// folder is refused without being opened, since opening a serial port acts on it and a pipe
// may be busy. What was opened is looked at again. Error numbers are GetLastError's.

#include <algorithm>
#include <cctype>
#include <string>

#include "platform/regular_file.h"
#include "platform/stdio_file.h"
#include "platform/win32_api.h"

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

bool RegularFile::Open(const std::string& path, FileKind& kind, int& error) {
  Close();
  error = 0;
  const std::wstring wide = win32::Utf16(path);
  kind = KindByName(wide);
  if (kind != FileKind::kRegular) return false;
  const ::DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    kind = FileKind::kOther;
    error = static_cast<int>(::GetLastError());
    return false;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    kind = FileKind::kDirectory;
    return false;
  }

  ::HANDLE file = ::CreateFileW(wide.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    kind = FileKind::kOther;
    error = static_cast<int>(::GetLastError());
    return false;
  }
  kind = KindOfOpened(file);
  ::LARGE_INTEGER size{};
  if (kind == FileKind::kRegular && !::GetFileSizeEx(file, &size)) {
    kind = FileKind::kOther;
    error = static_cast<int>(::GetLastError());
  }
  if (kind != FileKind::kRegular) {
    ::CloseHandle(file);
    return false;
  }
  m_Handle = reinterpret_cast<std::intptr_t>(file);
  m_Size = size.QuadPart > 0 ? static_cast<std::uint64_t>(size.QuadPart) : 0;
  return true;
}

std::int64_t RegularFile::Read(std::uint8_t* into, std::size_t count, int& error) {
  error = 0;
  if (HandleOf(m_Handle) == INVALID_HANDLE_VALUE) {
    error = ERROR_INVALID_HANDLE;
    return -1;
  }
  // ReadFile takes 32-bit counts; the caller reads on for the rest.
  const auto chunk = static_cast<::DWORD>(std::min<std::size_t>(count, 1u << 30));
  ::DWORD read = 0;
  if (!::ReadFile(HandleOf(m_Handle), into, chunk, &read, nullptr)) {
    error = static_cast<int>(::GetLastError());
    return -1;
  }
  return read;
}

std::FILE* OpenFile(const std::string& path, const char* mode) {
  return ::_wfopen(win32::Utf16(path).c_str(), win32::Utf16(mode).c_str());
}

}  // namespace vorn::platform
