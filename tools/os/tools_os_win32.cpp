// The command-line tools' platform services on Windows: no device events, the ports the
// system lists, the --help lines for COMn names, the open failures that pass by waiting,
// a --device-list file that is a regular file, and the append-only file.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "os/os.h"
#include "os/serial_device.h"
#include "os/tools_os.h"
#include "os/win32_api.h"

namespace vorn::tools {

// Windows tells of new ports only through a window's device notifications; vorn-serve has no
// window, so waiting for a port is the slow check alone.
namespace {

class NoEvents final : public DeviceEvents {
 public:
  bool WaitForChange(std::chrono::milliseconds upTo) override {
    std::this_thread::sleep_for(upTo);
    return false;
  }
};

}  // namespace

std::unique_ptr<DeviceEvents> SystemDeviceEvents() {
  return std::make_unique<NoEvents>();
}

// Windows names its ports COMn and keeps no links to them, nor udev's records.
std::optional<std::string> ByIdName(const std::string&, const std::string&) {
  return std::nullopt;
}

namespace {

class NoDatabase final : public DeviceDatabase {
 public:
  std::vector<TtyRecord> Ttys() override { return {}; }
};

}  // namespace

std::unique_ptr<DeviceDatabase> SystemDeviceDatabase() {
  return std::make_unique<NoDatabase>();
}

std::vector<SerialDeviceEntry> ListSerialDevices() {
  std::vector<SerialDeviceEntry> devices;
  for (const auto& port : platform::ListSystemSerialPorts()) {
    SerialDeviceEntry entry;
    entry.path = port.name;
    entry.driver = port.device;
    // What the system calls the device, as a USB adapter's own strings are shown on Linux.
    entry.manufacturer = port.manufacturer;
    entry.product = port.friendlyName;
    entry.vendorId = port.vendorId;
    entry.productId = port.productId;
    entry.serialNumber = port.serialNumber;
    devices.push_back(entry);
  }
  return devices;
}

const char* const kServeDeviceHelp =
    "  -d, --device NAME     the serial port: COM1, COM2, ... COM10 and above too\n"
    "                        (opened as \\\\.\\COMn), or a device path; vorn-serve\n"
    "                        --list shows the ports there are; default: the port of\n"
    "                        ./config.ini; with neither, nothing is opened. Give\n"
    "                        it again for more ports, each with its own settings\n"
    "                        if need be:\n"
    "                        COM5,speed=921600,parity=even (keys speed, data-bits,\n"
    "                        parity, stop-bits, flow)\n";
const char* const kServeListHelp =
    "  --list                print the serial ports Windows lists and exit: name and\n"
    "                        the device of its driver\n";
const char* const kServeWaitHelp =
    "  --wait                wait for the port to appear instead of exiting, and for\n"
    "                        it to come back when it goes away (unplugged): the\n"
    "                        download goes on; the port is looked for every second\n";

bool DeviceNotReadyError(int error) {
  switch (static_cast<::DWORD>(error)) {
    case ERROR_ACCESS_DENIED:  // a port still held as it comes back
    case ERROR_SHARING_VIOLATION:
      return true;
    default:
      return false;
  }
}

// Handles have no such limit.
Status RaiseOpenFileLimit(std::size_t) {
  return {};
}

Result<std::unique_ptr<std::istream>> OpenDeviceListFile(const std::string& path) {
  // Only a regular file is read: a named pipe's server may never answer.
  std::error_code failed;
  const std::filesystem::path at = platform::PathOf(path);  // UTF-8, whatever the code page
  if (!std::filesystem::is_regular_file(at, failed)) return Error(Failure::kNotRegular, "");
  auto file = std::make_unique<std::ifstream>(at, std::ios::binary);
  if (!file->is_open()) return Error(Failure::kOpen, "");
  return std::unique_ptr<std::istream>(std::move(file));
}

// The append-only file. Opened with the right to append alone, every write goes to the end of
// the file as one step, also when other processes append to it. NTFS finds room for a write
// before it writes, so a full disk fails the write whole and there is nothing to cut back.
// Writes here wait as long as the system makes them; standard error goes out as the tools
// print it.
namespace {

::HANDLE HandleOf(std::intptr_t handle) {
  return reinterpret_cast<::HANDLE>(handle);
}

Error Failed(Failure what, ::DWORD error) {
  return Error(what, static_cast<int>(error), platform::SystemErrorText(static_cast<int>(error)));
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

Status AppendFile::Open(const std::string& path) {
  Close();
  ::HANDLE file = ::CreateFileW(platform::win32::Utf16(path).c_str(), FILE_APPEND_DATA,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Failed(Failure::kOpen, ::GetLastError());
  m_Handle = reinterpret_cast<std::intptr_t>(file);
  m_Path = path;
  return {};
}

Status AppendFile::OpenStandardError() {
  Close();
  m_Handle = reinterpret_cast<std::intptr_t>(::GetStdHandle(STD_ERROR_HANDLE));
  m_Path.clear();
  m_Plain = true;
  return {};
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

Status AppendFile::Append(const std::string& text, std::chrono::milliseconds) {
  if (m_Handle == -1) return Failed(Failure::kWrite, ERROR_INVALID_HANDLE);
  if (m_Plain) {  // a console takes UTF-16: the tools' printing knows how
    platform::WriteText(stderr, text);
    return {};
  }
  ::DWORD written = 0;
  if (!::WriteFile(HandleOf(m_Handle), text.data(), static_cast<::DWORD>(text.size()), &written,
                   nullptr)) {
    return Failed(Failure::kWrite, ::GetLastError());
  }
  if (written != text.size()) return Failed(Failure::kWrite, ERROR_DISK_FULL);
  return {};
}

void AppendFile::FailWritesPastSizeLimit() {}

void AppendFile::WaitWritable(std::initializer_list<const AppendFile*>, std::chrono::milliseconds) {
}

}  // namespace vorn::tools
