#include "common/serial_list_sysfs.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace vorn::tools {

namespace fs = std::filesystem;

namespace {

// The last part of the path a sysfs link leads to, empty when there is no such link.
std::string LinkLeaf(const fs::path& link) {
  std::error_code error;
  fs::path target = fs::read_symlink(link, error);
  return error ? std::string() : target.filename().string();
}

std::vector<std::string> ByIdNames(const std::string& byIdDir, const std::string& name) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& link : fs::directory_iterator(byIdDir, error)) {
    if (LinkLeaf(link.path()) == name) names.push_back(link.path().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The driver behind the port. Newer kernels put serial-base devices (drivers "port" and
// "ctrl") between the tty and the device that has the real driver.
std::string DriverOf(const fs::path& device) {
  std::error_code error;
  fs::path at = fs::canonical(device, error);
  for (int up = 0; !error && up < 4 && at.has_relative_path(); ++up, at = at.parent_path()) {
    std::string driver = LinkLeaf(at / "driver");
    if (!driver.empty() && driver != "port" && driver != "ctrl") return driver;
  }
  return "";
}

// The 8250 driver registers its legacy ports whether or not a UART is there; those say so
// with port type 0, or, on older kernels, hang from a platform device.
bool IsPlaceholder(const fs::path& tty) {
  if (LinkLeaf(tty / "device" / "subsystem") == "platform") return true;
  std::ifstream type(tty / "type");
  int value = -1;
  return type >> value && value == 0;
}

}  // namespace

std::vector<SerialDeviceEntry> ListSysfsSerialDevices(const std::string& sysClassTty,
                                                      const std::string& devDir,
                                                      const std::string& byIdDir) {
  std::vector<SerialDeviceEntry> devices;
  std::error_code error;
  for (const auto& tty : fs::directory_iterator(sysClassTty, error)) {
    const fs::path device = tty.path() / "device";
    std::error_code missing;
    if (!fs::exists(device, missing)) continue;  // virtual terminals, ptys
    if (IsPlaceholder(tty.path())) continue;
    const std::string name = tty.path().filename().string();
    devices.push_back(
        {(fs::path(devDir) / name).string(), DriverOf(device), ByIdNames(byIdDir, name)});
  }
  std::sort(devices.begin(), devices.end(),
            [](const auto& a, const auto& b) { return a.path < b.path; });
  return devices;
}

std::vector<SerialDeviceEntry> ListSerialDevices() {
  return ListSysfsSerialDevices("/sys/class/tty", "/dev", "/dev/serial/by-id");
}

}  // namespace vorn::tools
