#pragma once
// The platform services of the command-line tools, one implementation per platform
// (tools_os_posix.cpp: udev, sysfs and descriptors; tools_os_win32.cpp): device events, the
// system's serial device list and by-id names, the --help lines that name this platform's
// devices, which open failures pass by waiting, the open-file limit, and opening a
// --device-list file. The append-only file keeps its own pair in common/ (append_file.h).

#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/device_events.h"
#include "common/serial_list.h"

namespace vorn::tools {

// This machine's device events; one per waiter, as each holds its own connection. When the
// platform gives no word (no udev daemon, Windows), it only sleeps.
std::unique_ptr<DeviceEvents> SystemDeviceEvents();

// The name (not the path) of the link in folder whose target is device, compared as
// canonical paths; the first by name when several are. None when there is no such link, the
// device does not exist or the folder is missing; always none on Windows, which has no such
// links.
std::optional<std::string> ByIdName(const std::string& device,
                                    const std::string& folder = kSerialByIdFolder);

// This machine's device database: on Linux udev's, through libudev (it reads sysfs and
// udev's own records, and opens no device); on Windows, which keeps no such records, empty.
std::unique_ptr<DeviceDatabase> SystemDeviceDatabase();

// This machine's serial devices (on Windows the ports the system lists, sorted by number).
std::vector<SerialDeviceEntry> ListSerialDevices();

// The --device and --list lines of vorn-serve's --help text: which names this platform
// takes, and what it knows of its ports.
extern const char* const kServeDeviceHelp;
extern const char* const kServeListHelp;
// The --wait lines: how this platform hears of a device that comes.
extern const char* const kServeWaitHelp;

// True when the system's error number for opening a device that is there says it may be
// usable in a moment: no permission yet, busy, not a serial device (yet), a link that leads
// to a folder or into a loop of links (being replaced). While a device is waited for, such
// a failure means "not ready yet", not the end.
bool DeviceNotReadyError(int error);

// Raises the soft limit of open files to needed, as far as the hard limit lets it; false,
// with the hard limit in allowed, when that is not enough. True where there is no such limit
// (Windows).
bool RaiseOpenFileLimit(std::size_t needed, std::uint64_t& allowed);

// Opens a --device-list file without ever waiting: its text as a stream; null when it cannot
// be read, with why set when there is more to say than that ("a named pipe that no program
// writes"). Anything but a regular file or a named pipe is refused unopened, so that no
// device is ever touched.
std::unique_ptr<std::istream> OpenDeviceListFile(const std::string& path, std::string& why);

}  // namespace vorn::tools
