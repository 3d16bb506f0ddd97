/*
 * Merges the settings file and the command line into the device and port settings to serve with.
 * Defaults come first, then the file, then the options, each later source overriding the earlier.
 * The device is chosen last, because it may depend on the port the file names.
 */
#include "serve/serve_line.h"

#include <filesystem>

namespace vorn::tools {

namespace {

// COM3 gives 3; COM10 and device paths fall back to 1.
std::uint16_t PortNumberOf(const std::string& device) {
  if (device.size() == 4 && device.compare(0, 3, "COM") == 0 && device[3] >= '1' &&
      device[3] <= '4') {
    return static_cast<std::uint16_t>(device[3] - '0');
  }
  return 1;
}

}  // namespace

bool ResolveServeLine(const ServeOptions& options, ServeLine& line, std::string& error) {
  line.settings = DefaultPortSettings();
  bool fromFile = false;
  if (options.config) {
    // A file named in the options must be readable, while the default one may be absent.
    if (!ReadSettingsFile(*options.config, line.settings)) {
      error = "cannot read the settings file " + *options.config;
      return false;
    }
    fromFile = true;
  } else {
    std::error_code missing;
    if (std::filesystem::exists(kSettingsFile, missing)) {
      fromFile = ReadSettingsFile(kSettingsFile, line.settings);
    }
  }
  DeriveSettings(line.settings);

  PortSettings& s = line.settings;
  // Applied after DeriveSettings, so that nothing it works out replaces an option. Speed is set as
  // text and number to keep both in step.
  if (options.speed) {
    s.m_SpeedText = std::to_string(*options.speed);
    s.m_BaudRate = static_cast<std::int32_t>(*options.speed);
  }
  if (options.dataBits) s.m_DataBitsText = *options.dataBits;
  if (options.parity) s.m_ParityText = *options.parity;
  if (options.stopBits) s.m_StopBitsText = *options.stopBits;
  if (options.flow) s.m_FlowControl = *options.flow;

  if (options.device) {
    line.device = *options.device;
  } else if (!fromFile) {
    line.device = "COM1";
  } else if (s.m_PortNumber >= 1 && s.m_PortNumber <= 4) {
    line.device = "COM" + std::to_string(s.m_PortNumber);
  } else {
    error = "the settings file names no port (Com1 to Com4); give --device";
    return false;
  }
  line.portNumber = PortNumberOf(line.device);
  return true;
}

}  // namespace vorn::tools
