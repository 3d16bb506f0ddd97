#pragma once
// The serial devices the Linux kernel lists in sysfs.

#include <string>
#include <vector>

#include "common/serial_list.h"

namespace vorn::tools {

// Every tty with a device behind it, sorted by name, without the legacy 8250 ports that
// have no UART. The roots are parameters so that a test can hand in a tree of its own.
std::vector<SerialDeviceEntry> ListSysfsSerialDevices(const std::string& sysClassTty,
                                                      const std::string& devDir,
                                                      const std::string& byIdDir);

}  // namespace vorn::tools
