#pragma once
// The platform's device database as the serial list reads it: every tty, with the devices
// above it. On Linux it is udev's, through libudev; tests hand in recorded device data.

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vorn::tools {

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

// This machine's, through libudev; it reads sysfs and udev's own records, and opens no device.
std::unique_ptr<DeviceDatabase> SystemDeviceDatabase();

}  // namespace vorn::tools
