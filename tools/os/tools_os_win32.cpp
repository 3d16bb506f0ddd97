// The command-line tools' platform services on Windows: no device events, the ports the
// system lists, the --help lines for COMn names, the open failures that pass by waiting,
// and a --device-list file that is a regular file.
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
bool RaiseOpenFileLimit(std::size_t, std::uint64_t&) {
  return true;
}

std::unique_ptr<std::istream> OpenDeviceListFile(const std::string& path, std::string& why) {
  // Only a regular file is read: a named pipe's server may never answer.
  why.clear();
  std::error_code failed;
  const std::filesystem::path at = platform::PathOf(path);  // UTF-8, whatever the code page
  if (!std::filesystem::is_regular_file(at, failed)) return nullptr;
  auto file = std::make_unique<std::ifstream>(at, std::ios::binary);
  if (!file->is_open()) return nullptr;
  return file;
}

}  // namespace vorn::tools
