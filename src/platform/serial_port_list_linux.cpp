// The ttys with a device behind them, read from sysfs as the device database has them: the
// legacy 8250 ports that have no UART (port type 0, or a platform device on older kernels)
// are left out, as vorn-serve --list leaves them out.

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/serial_port_list.h"

namespace vorn::platform {
namespace {

namespace fs = std::filesystem;

bool IsPlaceholder(const fs::path& tty) {
  std::error_code error;
  if (fs::read_symlink(tty / "device" / "subsystem", error).filename() == "platform") return true;
  std::ifstream type(tty / "type");
  std::string value;
  return type >> value && value == "0";
}

// The by-id link that leads to the tty of that name, if one does.
std::string ByIdLink(const std::string& byIdFolder, const std::string& ttyName) {
  std::error_code error;
  for (fs::directory_iterator it(byIdFolder, error), end; !error && it != end;
       it.increment(error)) {
    std::error_code unreadable;
    if (fs::read_symlink(it->path(), unreadable).filename() == ttyName) {
      return it->path().string();
    }
  }
  return "";
}

}  // namespace

std::vector<SystemSerialPort> ListSerialPortsIn(const std::string& sysClassTty,
                                                const std::string& byIdFolder,
                                                const std::string& devFolder) {
  std::vector<SystemSerialPort> ports;
  std::error_code error;
  for (fs::directory_iterator it(sysClassTty, error), end; !error && it != end;
       it.increment(error)) {
    std::error_code missing;
    if (!fs::exists(it->path() / "device", missing) || IsPlaceholder(it->path())) continue;
    const std::string ttyName = it->path().filename().string();
    SystemSerialPort port;
    port.device = devFolder + "/" + ttyName;
    port.name = ByIdLink(byIdFolder, ttyName);
    if (port.name.empty()) port.name = port.device;
    ports.push_back(port);
  }
  std::sort(ports.begin(), ports.end(),
            [](const auto& a, const auto& b) { return a.name < b.name; });
  return ports;
}

std::vector<SystemSerialPort> ListSystemSerialPorts() {
  return ListSerialPortsIn("/sys/class/tty", "/dev/serial/by-id", "/dev");
}

}  // namespace vorn::platform
