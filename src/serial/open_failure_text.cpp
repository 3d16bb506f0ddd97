#include "serial/open_failure_text.h"

#include <cerrno>
#include <filesystem>

#include "platform/serial_device.h"
#include "platform/system_error_text.h"
#include "serial/line_settings.h"

namespace vorn {

namespace {

// Where a link points, as ls shows it; empty when path is no link.
std::string LinkTarget(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::is_symlink(path, error)) return {};
  return std::filesystem::read_symlink(path, error).string();
}

// The name given, the path it maps to, and where that path leads when it is a link:
// "COM1 (./COM1 -> /dev/ttyUSB0)".
std::string DeviceName(const std::string& device) {
  std::string path = platform::DevicePathForName(device);
  std::string target = LinkTarget(path);
  if (!target.empty()) path += " -> " + target;
  return path == device ? path : device + " (" + path + ")";
}

}  // namespace

std::string OpenFailureText(const std::string& device, const PortSettings& s, OpenFailure failure,
                            int error) {
  switch (failure) {
    case OpenFailure::kSpeedZero:
      return "cannot open " + DeviceName(device) + ": the speed \"" + s.m_SpeedText +
             "\" is no number from 1 to 2147483647 bit/s";
    case OpenFailure::kSettings: {
      std::string text = DeviceName(device) + " does not take the line settings: " + s.m_SpeedText +
                         " bit/s, " + s.m_DataBitsText + " data bits, parity " + s.m_ParityText +
                         ", " + s.m_StopBitsText + " stop bits";
      std::string rule = BrokenLineRule(s.m_DataBitsText, s.m_StopBitsText);
      return rule.empty() ? text : text + "\n" + rule;
    }
    case OpenFailure::kWatcher:
      return "cannot watch " + DeviceName(device) + ": the watcher thread did not start";
    default:
      break;
  }
  const std::string path = platform::DevicePathForName(device);
  // A link that leads nowhere: the device it names is what is missing.
  if (error == ENOENT && !LinkTarget(path).empty()) {
    return "cannot open " + DeviceName(device) + ": no such device";
  }
  return "cannot open " + DeviceName(device) + ": " + platform::DeviceOpenErrorText(error, path);
}

}  // namespace vorn
