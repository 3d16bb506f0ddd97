#include "serial/open_failure_text.h"

#include "platform/system_error_text.h"
#include "platform/serial_device.h"

namespace vorn {

namespace {

std::string DeviceName(const std::string& device) {
  std::string path = platform::DevicePathForName(device);
  return path == device ? path : device + " (" + path + ")";
}

}  // namespace

std::string OpenFailureText(const std::string& device, const PortSettings& s, OpenFailure failure,
                            int error) {
  switch (failure) {
    case OpenFailure::kSpeedZero:
      return "cannot open " + DeviceName(device) + ": the speed must be above 0";
    case OpenFailure::kSettings:
      return DeviceName(device) + " does not take the line settings: " + s.m_SpeedText +
             " bit/s, " + s.m_DataBitsText + " data bits, parity " + s.m_ParityText + ", " +
             s.m_StopBitsText + " stop bits";
    case OpenFailure::kWatcher:
      return "cannot watch " + DeviceName(device) + ": the watcher thread did not start";
    default:
      break;
  }
  return "cannot open " + DeviceName(device) + ": " + platform::DeviceOpenErrorText(error);
}

}  // namespace vorn
