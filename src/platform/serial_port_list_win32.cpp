#include <string.h>  // _strnicmp

#include <algorithm>
#include <cstdlib>
#include <tuple>

// SetupAPI's headers use the system's macros that platform/win32_api.h takes away, so they
// come first, after <windows.h>.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After <windows.h>.
#include <devguid.h>
#include <setupapi.h>

#include "platform/serial_port_list.h"
#include "platform/win32_api.h"

namespace vorn::platform {
namespace {

std::wstring RegistryText(::HKEY key, const wchar_t* value) {
  wchar_t text[256] = {};
  ::DWORD bytes = sizeof text - sizeof text[0];
  ::DWORD type = 0;
  if (::RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<::BYTE*>(text), &bytes) !=
          ERROR_SUCCESS ||
      type != REG_SZ) {
    return L"";
  }
  const std::wstring_view read(text, bytes / sizeof text[0]);
  return std::wstring(read.substr(0, read.find(L'\0')));
}

std::string DeviceText(::HDEVINFO set, ::SP_DEVINFO_DATA& info, ::DWORD property) {
  wchar_t text[512] = {};
  ::DWORD type = 0;
  if (!::SetupDiGetDeviceRegistryPropertyW(
          set, &info, property, &type, reinterpret_cast<::BYTE*>(text), sizeof text - 2, nullptr)) {
    return "";
  }
  return win32::Utf8(text);  // a multi-string's first text for the hardware ids
}

// The four hex digits after key (VID_ or PID_) in a hardware id such as
// USB\VID_0403&PID_6001&REV_0600.
std::string IdAfter(const std::string& hardwareId, const char* key) {
  const std::size_t at = hardwareId.find(key);
  return at == std::string::npos || at + 8 > hardwareId.size() ? "" : hardwareId.substr(at + 4, 4);
}

// A USB device's instance id ends in its serial number (USB\VID_0403&PID_6001\A1B2C3); one
// that has none gets a made-up id with an & in it.
std::string SerialOf(::HDEVINFO set, ::SP_DEVINFO_DATA& info) {
  wchar_t id[512] = {};
  if (!::SetupDiGetDeviceInstanceIdW(set, &info, id, 512, nullptr)) return "";
  const std::string text = win32::Utf8(id);
  if (text.rfind("USB\\", 0) != 0) return "";
  const std::string last = text.substr(text.find_last_of('\\') + 1);
  return last.find('&') == std::string::npos ? last : "";
}

// What SetupAPI tells of the present ports, by port name.
void AddDeviceFacts(std::vector<SystemSerialPort>& ports) {
  ::HDEVINFO set = ::SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
  if (set == INVALID_HANDLE_VALUE) return;
  ::SP_DEVINFO_DATA info{};
  info.cbSize = sizeof info;
  for (::DWORD index = 0; ::SetupDiEnumDeviceInfo(set, index, &info); ++index) {
    ::HKEY key = ::SetupDiOpenDevRegKey(set, &info, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (key == INVALID_HANDLE_VALUE) continue;
    const std::string name = win32::Utf8(RegistryText(key, L"PortName"));
    ::RegCloseKey(key);
    for (SystemSerialPort& port : ports) {
      if (name.empty() || ::_stricmp(port.name.c_str(), name.c_str()) != 0) continue;
      port.friendlyName = DeviceText(set, info, SPDRP_FRIENDLYNAME);
      port.manufacturer = DeviceText(set, info, SPDRP_MFG);
      const std::string hardwareId = DeviceText(set, info, SPDRP_HARDWAREID);
      port.vendorId = IdAfter(hardwareId, "VID_");
      port.productId = IdAfter(hardwareId, "PID_");
      port.serialNumber = SerialOf(set, info);
    }
  }
  ::SetupDiDestroyDeviceInfoList(set);
}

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
    SystemSerialPort port;
    port.name = win32::Utf8(value.substr(0, value.find(L'\0')));
    port.device = win32::Utf8(std::wstring_view(device, deviceLength));
    ports.push_back(port);
  }
  ::RegCloseKey(key);
  AddDeviceFacts(ports);
  std::sort(ports.begin(), ports.end(), [](const auto& a, const auto& b) {
    return std::make_tuple(PortNumber(a.name), a.name) <
           std::make_tuple(PortNumber(b.name), b.name);
  });
  return ports;
}

}  // namespace vorn::platform
