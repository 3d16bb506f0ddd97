#pragma once
// Which device vorn-serve opens and with which line settings: the options, over a settings
// file (--config, else ./config.ini when it exists), over the first-run defaults.

#include <cstdint>
#include <string>
#include <vector>

#include "os/result.h"
#include "settings/port_settings.h"
#include "vorn-serve/serve_options.h"

namespace vorn::tools {

struct ServePort {
  std::string device;            // a name for CSerialPort::Open: a path, or a COMn name
  std::uint16_t portNumber = 1;  // the n of COMn, else 1
  PortSettings settings;         // texts and m_BaudRate as the port takes them
  // Where the port and speed came from, for --verbose: "port Com3 and 9600 bit/s from
  // ./config.ini", and on a line of its own which device a COMn name is and why.
  std::string origin;
};

// A failure with a one-line reason when the settings file in use (--config, else
// ./config.ini when anything is there) is not a regular file or cannot be read, when its speed
// is not 1 to kMaxServeSpeed and no --speed is given, or when no device is named: neither
// given nor a port in a settings file (COM1 by default would be /dev/ttyS0, often the
// console). The settings file is only read, never written.
Result<ServePort> ResolveServePort(const ServeOptions& options);

// Which device a COMn name opens and why, for --verbose: "COM1 is ./COM1 -> /dev/ttyUSB0:
// the working folder has ./COM1", "COM2 is /dev/ttyS1: the working folder has no ./COM2
// (...)", "COM12 is \\.\COM12, Windows' name for it"; empty for any other name.
std::string ComMappingText(const std::string& device);

// Every port to serve: each --device, then each line of --device-list, with its own keys over
// the options over the settings file; without either, the one port ResolveServePort finds.
// A failure with a one-line reason as ResolveServePort gives, or when the device list cannot
// be read, names no device, or a device is named twice.
Result<std::vector<ServePort>> ResolveServePorts(const ServeOptions& options);

}  // namespace vorn::tools
