#pragma once
// The serial devices of this machine as vorn-serve --list shows them: from the system's
// device database (udev on Linux, the registry on Windows), each with its by-id name.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vorn::tools {

// The stable name udev gives a serial device: the link under /dev/serial/by-id that leads to
// it, whatever path the device was named by. Windows has no such links.
inline constexpr const char* kSerialByIdFolder = "/dev/serial/by-id";

// The platform's device database as the serial list reads it: every tty, with the devices
// above it. On Linux it is udev's, through libudev; tests hand in recorded device data.
// One device, in udev's terms: its KERNEL, SUBSYSTEM, DRIVER and ATTR values.
struct DeviceRecord {
  std::string devPath;    // below /sys, for example /devices/pci0000:00/.../ttyUSB0/tty/ttyUSB0
  std::string sysName;    // ttyUSB0, 1-2:1.0, 1-2
  std::string subsystem;  // tty, usb-serial, usb, pnp, serial-base, platform
  std::string driver;     // empty when none is bound
  std::map<std::string, std::string> attributes;  // those of kListedAttributes it has
};

struct TtyRecord {
  std::string devNode;                // /dev/ttyUSB0
  std::vector<std::string> links;     // every link udev made to it, by-id and by-path among them
  DeviceRecord tty;                   // the tty itself
  std::vector<DeviceRecord> parents;  // nearest first; none for consoles and ptys
};

// The attributes read of each device: the 8250 port type, the USB ids and strings, the
// FTDI latency timer. Reading every attribute would touch files that are slow or odd to read.
inline const char* const kListedAttributes[] = {
    "type", "idVendor", "idProduct", "manufacturer", "product", "serial", "latency_timer"};

class DeviceDatabase {
 public:
  virtual ~DeviceDatabase() = default;
  virtual std::vector<TtyRecord> Ttys() = 0;
};

// This machine's, and its by-id names: os/tools_os.h.

// The serial devices of this machine as the device database describes them: the stable
// names udev gives them, their driver and, for USB adapters, what the adapter says it is.
// On Windows: the ports the system lists, each with the device of the driver behind it.
struct SerialDeviceEntry {
  std::string path;                 // for example /dev/ttyUSB0, or COM3 on Windows
  std::vector<std::string> byId;    // its links under /dev/serial/by-id
  std::vector<std::string> byPath;  // its links under /dev/serial/by-path
  std::string driver;               // for example ftdi_sio, or \Device\VCP0 on Windows
  std::string vendorId;             // the USB ids, four hex digits; empty off USB
  std::string productId;
  std::string manufacturer;  // the USB device's own strings; empty when it has none
  std::string product;
  std::string serialNumber;
  std::optional<int> latencyTimerMs;  // FTDI adapters only
};

// Every tty with a device behind it, sorted by path, without the legacy 8250 ports that
// have no UART.
std::vector<SerialDeviceEntry> SerialDevicesIn(DeviceDatabase& database);

// For people: a line with the path and the driver, then one line for each fact known.
std::string FormatSerialDevices(const std::vector<SerialDeviceEntry>& devices);
// The same as a JSON array of objects, one per device; unknown facts are null.
std::string FormatSerialDevicesJson(const std::vector<SerialDeviceEntry>& devices);

}  // namespace vorn::tools
