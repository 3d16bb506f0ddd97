#pragma once
// vorn-serve's command line.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorn::tools {

// One port to serve: its device and the line settings given for it alone.
struct DeviceEntry {
  std::string device;
  std::optional<std::uint32_t> speed;
  std::optional<std::string> dataBits;
  std::optional<std::string> parity;
  std::optional<std::string> stopBits;
  std::optional<std::int32_t> flow;
};

// Copies the line settings that from gives over those of to: a port's own over the global
// options, or the options of one key into a port's.
template <class To, class From>
void TakeLineSettings(To& to, const From& from) {
  if (from.speed) to.speed = from.speed;
  if (from.dataBits) to.dataBits = from.dataBits;
  if (from.parity) to.parity = from.parity;
  if (from.stopBits) to.stopBits = from.stopBits;
  if (from.flow) to.flow = from.flow;
}

struct ServeOptions {
  std::string file;
  std::optional<std::string> device;  // the first --device's
  std::vector<DeviceEntry> devices;   // every --device, in order
  std::optional<std::string> deviceList;
  std::optional<std::uint32_t> speed;
  std::optional<std::string> dataBits;  // the setting texts the port takes: "8", "None", "1"
  std::optional<std::string> parity;
  std::optional<std::string> stopBits;
  std::optional<std::int32_t> flow;  // 0 none, 1 xonxoff, 2 rts, 3 xonrts
  std::optional<std::string> config;
  std::optional<double> idleTimeout;  // seconds
  bool quiet = false;
  bool verbose = false;
  bool json = false;               // --list as JSON
  bool lowLatency = true;          // ask the driver for its low-latency mode
  bool wait = false;               // wait for the device, also after a hang-up
  bool station = false;            // board after board on every port, until interrupted
  std::optional<std::string> log;  // JSON Lines appended there
  bool requireComplete = false;    // a download its target ended short is a failure
  bool image = false;              // the file must be a sound vorn image (image_check.h)
};

// The highest speed in bits per second: what the settings' signed 32-bit m_BaudRate holds.
inline constexpr std::uint32_t kMaxServeSpeed = 0x7FFFFFFF;

enum class ServeCommand { kServe, kList, kHelp, kVersion, kBadUsage };

struct ServeInvocation {
  ServeCommand command = ServeCommand::kBadUsage;
  ServeOptions options;
  std::string error;  // one line, for kBadUsage
};

// args without the program name.
ServeInvocation ParseServeArgs(const std::vector<std::string>& args);

// Whether key is one a device's KEY=VALUE may set: speed, data-bits, parity, stop-bits, flow.
bool IsLineKey(const std::string& key);
// KEY=VALUE for one device, KEY one of speed, data-bits, parity, stop-bits and flow with the
// values their options take; false when it is none of them or the value is bad.
bool SetDeviceKey(const std::string& key, const std::string& value, DeviceEntry& entry);

std::string ServeUsage();  // the --help text
extern const char* const kServeUsageHint;
// Its --device, --list and --wait lines come from the platform (os/tools_os.h).

}  // namespace vorn::tools
