// The per-user folder on Windows: %APPDATA%\vorn. Started from Explorer the working folder
// is the program's own, which under Program Files the user cannot write.

#include <vector>

#include "app/user_folder.h"
#include "os/os.h"
#include "os/win32_api.h"

namespace vorn::app {
namespace {

std::string Reason(const std::wstring& path, ::DWORD error) {
  return "cannot use the folder " + platform::win32::Utf8(path) + ": " +
         platform::SystemErrorText(static_cast<int>(error));
}

}  // namespace

std::string UserFolderPath() {
  const ::DWORD length = ::GetEnvironmentVariableW(L"APPDATA", nullptr, 0);
  if (length == 0) return "";
  std::vector<wchar_t> value(length);
  if (::GetEnvironmentVariableW(L"APPDATA", value.data(), length) != length - 1) return "";
  std::wstring folder(value.data());
  while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
  return folder.empty() ? "" : platform::win32::Utf8(folder) + "\\vorn";
}

std::string EnterUserFolder(const std::string& path) {
  if (path.empty()) return "no folder for the per-user folder (APPDATA is not set)";
  const std::wstring wide = platform::win32::Utf16(path);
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
        return Reason(part, error);
      }
    }
    if (at == std::wstring::npos) break;
  }
  if (!::SetCurrentDirectoryW(wide.c_str())) return Reason(wide, ::GetLastError());
  return "";
}

}  // namespace vorn::app
