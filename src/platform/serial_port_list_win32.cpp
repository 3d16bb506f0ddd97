#include <string.h>  // _strnicmp

#include <algorithm>
#include <cstdlib>
#include <tuple>

#include "platform/serial_port_list.h"
#include "platform/win32_api.h"

namespace vorn::platform {
namespace {

// The n of COMn; names of another form sort after every COMn, by text.
unsigned long PortNumber(const std::string& name) {
  if (name.size() < 4 || ::_strnicmp(name.c_str(), "COM", 3) != 0) return ~0ul;
  char* end = nullptr;
  unsigned long n = std::strtoul(name.c_str() + 3, &end, 10);
  return *end == '\0' ? n : ~0ul;
}

}  // namespace

std::vector<SystemSerialPort> ListSystemSerialPorts() {
  std::vector<SystemSerialPort> ports;
  ::HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) !=
      ERROR_SUCCESS) {
    return ports;  // no serial driver has a port present
  }
  for (::DWORD index = 0;; ++index) {
    wchar_t device[256];
    wchar_t name[256] = {};
    ::DWORD deviceLength = 256;
    ::DWORD nameBytes = sizeof name - sizeof name[0];
    ::DWORD type = 0;
    const ::LONG result = ::RegEnumValueW(key, index, device, &deviceLength, nullptr, &type,
                                          reinterpret_cast<::BYTE*>(name), &nameBytes);
    if (result == ERROR_MORE_DATA) continue;  // no port name is that long
    if (result != ERROR_SUCCESS) break;
    if (type != REG_SZ) continue;
    const std::wstring_view value(name, nameBytes / sizeof name[0]);  // need not end with a 0
    ports.push_back({win32::Utf8(value.substr(0, value.find(L'\0'))),
                     win32::Utf8(std::wstring_view(device, deviceLength))});
  }
  ::RegCloseKey(key);
  std::sort(ports.begin(), ports.end(), [](const auto& a, const auto& b) {
    return std::make_tuple(PortNumber(a.name), a.name) <
           std::make_tuple(PortNumber(b.name), b.name);
  });
  return ports;
}

}  // namespace vorn::platform
