// Which device vorn-serve opens and with which line settings.
#include "vorn-serve/serve_port.h"

#include <cstdlib>
#include <filesystem>
#include <unordered_map>

#include "os/os.h"
#include "os/serial_device.h"
#include "serial/line_settings.h"
#include "vorn-serve/device_entry.h"

namespace vorn::tools {

namespace {

namespace fs = std::filesystem;

// The n of a COMn name that this platform maps to a port of its own; 1 for a path.
std::uint16_t PortNumberOf(const std::string& device) {
  const int n = platform::ComPortNumber(device);
  return static_cast<std::uint16_t>(n != 0 ? n : 1);
}

// Anything at the path, a link to nowhere included: such a file is read, and its failure
// told, rather than passed over for the defaults.
bool SomethingAt(const std::string& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(platform::PathOf(path), error));
}

// Only a regular file is read: a directory gives nothing, and a named pipe would not return.
Result<PortSettings> ReadSettings(const std::string& path) {
  std::error_code failed;
  PortSettings settings = DefaultPortSettings();
  if (fs::is_regular_file(platform::PathOf(path), failed) && ReadSettingsFile(path, settings)) {
    return settings;
  }
  return Error(Failure::kRead, "cannot read the settings file " + path);
}

// The speed text read as DeriveSettings reads it (white space, a sign, digits), but false
// where m_BaudRate would not be the speed written: a minus sign, which wraps to a huge
// unsigned speed, too many digits, which wrap modulo 2^32, and no speed (0, or no digits).
bool SpeedInRange(const std::string& text) {
  const platform::Decimal d = platform::ReadDecimal(text, platform::DecimalForm::kSpaced);
  return !d.negative && d.magnitude > 0 && d.magnitude <= kMaxServeSpeed;
}

// "port Com3 and 9600 bit/s from ./config.ini", or each with its own source.
std::string OriginText(const std::string& port, const std::string& portFrom,
                       const std::string& speed, const std::string& speedFrom) {
  if (portFrom == speedFrom) return port + " and " + speed + " " + portFrom;
  return port + " " + portFrom + ", " + speed + " " + speedFrom;
}

// A settings file as the user would name it: ./config.ini, not config.ini.
std::string Shown(const std::string& path) {
  return path.find('/') == std::string::npos ? "./" + path : path;
}

}  // namespace

std::string ComMappingText(const std::string& device) {
  if (platform::ComPortNumber(device) == 0) return "";
  const std::string path = platform::DevicePathForName(device);
  if (path.rfind("\\\\.\\", 0) == 0) return device + " is " + path + ", Windows' name for it";
  if (path.rfind("./", 0) == 0) {
    std::error_code error;
    const fs::path target = fs::read_symlink(platform::PathOf(path), error);
    const std::string leads = error ? "" : " -> " + target.string();
    return device + " is " + path + leads + ": the working folder has " + path;
  }
  return device + " is " + path + ": the working folder has no ./" + device +
         " (make one with ln -s DEVICE " + device + ")";
}

Result<ServePort> ResolveServePort(const ServeOptions& options) {
  ServePort port;
  port.settings = DefaultPortSettings();
  std::string settingsFile;
  if (options.config) {
    settingsFile = *options.config;
  } else if (SomethingAt(kSettingsFile)) {
    settingsFile = kSettingsFile;
  }
  const bool fromFile = !settingsFile.empty();
  if (fromFile) {
    Result<PortSettings> read = ReadSettings(settingsFile);
    if (!read) return read.Why();
    port.settings = std::move(read).Value();
  }
  DeriveSettings(port.settings);

  PortSettings& s = port.settings;
  if (options.speed) {
    s.m_SpeedText = std::to_string(*options.speed);
    s.m_BaudRate = static_cast<std::int32_t>(*options.speed);
  } else if (fromFile && !SpeedInRange(s.m_SpeedText)) {
    return Error(Failure::kInput, "bad speed in the settings file " + settingsFile + ": '" +
                                      s.m_SpeedText + "' (1 to " + std::to_string(kMaxServeSpeed) +
                                      " bit/s; --speed overrides it)");
  }
  if (options.dataBits) s.m_DataBitsText = *options.dataBits;
  if (options.parity) s.m_ParityText = *options.parity;
  if (options.stopBits) s.m_StopBitsText = *options.stopBits;
  if (options.flow) s.m_FlowControl = *options.flow;

  if (options.device) {
    port.device = *options.device;
  } else if (!fromFile) {
    // Never a device nobody named: COM1 is /dev/ttyS0, often the machine's console.
    return Error(Failure::kInput,
                 "no device named: give --device DEVICE (vorn-serve --list shows this machine's), "
                 "--device-list FILE, or a config.ini with a port in this folder");
  } else if (platform::NamesDevice(s.m_PortText)) {
    port.device = s.m_PortText;  // as the window opens it
  } else if (s.m_PortNumber >= 1 && s.m_PortNumber <= kPortNumberMax) {
    port.device = "COM" + std::to_string(s.m_PortNumber);
  } else {
    return Error(Failure::kInput,
                 "the settings file names no port (Com1, Com2, ...); give --device");
  }
  port.portNumber = PortNumberOf(port.device);
  const std::string fileFrom = "from " + Shown(settingsFile);
  const std::string given = "from the command line";
  port.origin =
      OriginText(options.device ? "device " + port.device : "port " + s.m_PortText,
                 options.device ? given : fileFrom, std::to_string(s.m_BaudRate) + " bit/s",
                 options.speed ? given : (fromFile ? fileFrom : "by default"));
  if (const std::string mapped = ComMappingText(port.device); !mapped.empty()) {
    port.origin += "\n" + mapped;
  }
  // Told now, not as a refusal of the device once the file is loaded and the port opened.
  const std::string rule = BrokenLineRule(s.m_DataBitsText, s.m_StopBitsText);
  if (!rule.empty()) {
    return Error(Failure::kLineSettings, "no line has " + s.m_DataBitsText + " data bits and " +
                                             s.m_StopBitsText + " stop bits (" + port.device +
                                             "): " + rule);
  }
  return port;
}

namespace {

// What a device is, whatever it is called: the path with its links, "." and ".." and doubled
// slashes resolved (as far as it exists; a device still to come keeps the rest as written).
std::string DeviceIdentity(const std::string& device) {
  const std::string path = platform::DevicePathForName(device);
  std::error_code error;
  const fs::path resolved = fs::weakly_canonical(fs::absolute(path, error), error);
  return error ? path : resolved.lexically_normal().string();
}

}  // namespace

Result<std::vector<ServePort>> ResolveServePorts(const ServeOptions& options) {
  std::vector<DeviceEntry> entries = options.devices;
  if (entries.size() > kMaxServePorts) {
    return Error(Failure::kInput, "more than " + std::to_string(kMaxServePorts) + " ports");
  }
  if (options.deviceList) {
    const std::size_t given = entries.size();
    if (Status read = ReadDeviceList(*options.deviceList, entries); !read) return read.Why();
    if (entries.size() == given) {
      return Error(Failure::kInput, "the device list " + *options.deviceList + " names no device");
    }
  }
  std::vector<ServePort> ports;
  if (entries.empty()) {
    Result<ServePort> port = ResolveServePort(options);
    if (!port) return port.Why();
    ports.push_back(std::move(port).Value());
    return ports;
  }
  // Each port's options are these with its own settings over them; the list of devices is
  // not copied for every one.
  ServeOptions common = options;
  common.devices.clear();
  std::unordered_map<std::string, std::size_t> named;  // identity: the entry that named it
  named.reserve(entries.size());
  ports.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const DeviceEntry& entry = entries[i];
    auto [earlier, fresh] = named.emplace(DeviceIdentity(entry.device), i);
    if (!fresh) {
      const std::string& first = entries[earlier->second].device;
      return Error(Failure::kInput, first == entry.device
                                        ? entry.device + " is named twice"
                                        : entry.device + " is named twice (also as " + first + ")");
    }
    ServeOptions own = common;
    own.device = entry.device;
    TakeLineSettings(own, entry);
    Result<ServePort> port = ResolveServePort(own);
    if (!port) return port.Why();
    ports.push_back(std::move(port).Value());
  }
  return ports;
}

}  // namespace vorn::tools
