// Opened with the right to append alone, every write goes to the end of the file as one
// step, also when other processes append to it. NTFS finds room for a write before it
// writes, so a full disk fails the write whole and there is nothing to cut back. Writes here
// wait as long as the system makes them; standard error goes out as the tools print it.
#include <cstdio>

#include "common/append_file.h"
#include "os/os.h"
#include "os/win32_api.h"

namespace vorn::tools {
namespace {

::HANDLE HandleOf(std::intptr_t handle) {
  return reinterpret_cast<::HANDLE>(handle);
}

}  // namespace

AppendFile::~AppendFile() {
  Close();
}

bool AppendFile::IsOpen() const {
  return m_Handle != -1;
}

void AppendFile::Close() {
  if (m_Handle != -1 && !m_Plain) ::CloseHandle(HandleOf(m_Handle));
  m_Handle = -1;
  m_Plain = false;
}

bool AppendFile::Open(const std::string& path, int& error) {
  Close();
  ::HANDLE file = ::CreateFileW(platform::win32::Utf16(path).c_str(), FILE_APPEND_DATA,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = static_cast<int>(::GetLastError());
    return false;
  }
  m_Handle = reinterpret_cast<std::intptr_t>(file);
  m_Path = path;
  error = 0;
  return true;
}

bool AppendFile::OpenStandardError(int& error) {
  Close();
  m_Handle = reinterpret_cast<std::intptr_t>(::GetStdHandle(STD_ERROR_HANDLE));
  m_Path.clear();
  m_Plain = true;
  error = 0;
  return true;
}

bool AppendFile::PathNamesFile() const {
  if (m_Handle == -1) return false;
  ::BY_HANDLE_FILE_INFORMATION open{};
  if (!::GetFileInformationByHandle(HandleOf(m_Handle), &open)) return true;
  // Asking for no access at all opens even a file held by others.
  ::HANDLE named =
      ::CreateFileA(m_Path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (named == INVALID_HANDLE_VALUE) return false;
  ::BY_HANDLE_FILE_INFORMATION there{};
  const bool same = ::GetFileInformationByHandle(named, &there) &&
                    there.dwVolumeSerialNumber == open.dwVolumeSerialNumber &&
                    there.nFileIndexHigh == open.nFileIndexHigh &&
                    there.nFileIndexLow == open.nFileIndexLow;
  ::CloseHandle(named);
  return same;
}

bool AppendFile::Append(const std::string& text, int& error, std::chrono::milliseconds) {
  error = 0;
  if (m_Handle == -1) {
    error = ERROR_INVALID_HANDLE;
    return false;
  }
  if (m_Plain) {  // a console takes UTF-16: the tools' printing knows how
    platform::WriteText(stderr, text);
    return true;
  }
  ::DWORD written = 0;
  if (!::WriteFile(HandleOf(m_Handle), text.data(), static_cast<::DWORD>(text.size()), &written,
                   nullptr)) {
    error = static_cast<int>(::GetLastError());
    return false;
  }
  if (written != text.size()) {
    error = ERROR_DISK_FULL;
    return false;
  }
  return true;
}

void AppendFile::FailWritesPastSizeLimit() {}

void AppendFile::WaitWritable(std::initializer_list<const AppendFile*>, std::chrono::milliseconds) {
}

}  // namespace vorn::tools
