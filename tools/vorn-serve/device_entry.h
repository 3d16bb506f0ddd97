#pragma once
// The ports of a rack, as the command line and a device list name them: a device, and the
// line settings given for it alone.

#include <cstddef>
#include <istream>
#include <string>
#include <vector>

#include "vorn-serve/serve_options.h"

namespace vorn::tools {

// The most ports one vorn-serve serves: each holds two threads and a few descriptors.
inline constexpr std::size_t kMaxServePorts = 1024;
// The longest line of a device list: a path of the system's longest and its settings.
inline constexpr std::size_t kMaxDeviceListLine = 8192;

// DEVICE[,KEY=VALUE]...: a comma splits only where KEY= follows with KEY a line setting, so
// a path that holds a comma otherwise is kept whole. False for an empty device, a bad value
// or a key given twice, with why in error ("bad setting 'speed=fast'",
// "speed given twice", "no device").
bool ParseDeviceEntry(const std::string& text, DeviceEntry& entry, std::string& error);
bool ParseDeviceEntry(const std::string& text, DeviceEntry& entry);

// One device a line, DEVICE [KEY=VALUE ...] apart by white space; blank lines and lines that
// start with # are skipped, and a UTF-8 byte-order mark before the first line. Adds to
// entries, which may hold at most limit in all. False with "line N: ..." in error for a line
// that cannot be read (a bad setting, a key twice, a NUL byte, a line longer than
// kMaxDeviceListLine), or with "more than LIMIT ports" when there are too many. Reads no more
// than it keeps.
bool ParseDeviceList(std::istream& in, std::vector<DeviceEntry>& entries, std::string& error,
                     std::size_t limit = kMaxServePorts);
bool ParseDeviceList(const std::string& text, std::vector<DeviceEntry>& entries, std::string& error,
                     std::size_t limit = kMaxServePorts);

// The file read and parsed; false with a one-line reason naming it. Never waits: a named
// pipe is read only when a program writes to it.
bool ReadDeviceList(const std::string& path, std::vector<DeviceEntry>& entries, std::string& error,
                    std::size_t limit = kMaxServePorts);

}  // namespace vorn::tools
