#pragma once
// The ports of a rack, as the command line and a device list name them: a device, and the
// line settings given for it alone.

#include <cstddef>
#include <istream>
#include <string>
#include <vector>

#include "os/result.h"
#include "vorn-serve/serve_options.h"

namespace vorn::tools {

// The most ports one vorn-serve serves: each holds two threads and a few descriptors.
inline constexpr std::size_t kMaxServePorts = 1024;
// The longest line of a device list: a path of the system's longest and its settings.
inline constexpr std::size_t kMaxDeviceListLine = 8192;

// DEVICE[,KEY=VALUE]...: a comma splits only where KEY= follows with KEY a line setting, so
// a path that holds a comma otherwise is kept whole. A kInput failure for an empty device, a
// bad value or a key given twice, with the reason as its text ("bad setting 'speed=fast'",
// "speed given twice", "no device").
Result<DeviceEntry> ParseDeviceEntry(const std::string& text);

// One device a line, DEVICE [KEY=VALUE ...] apart by white space; blank lines and lines that
// start with # are skipped, and a UTF-8 byte-order mark before the first line. Adds to
// entries, which may hold at most limit in all (those given before the list count too). A
// kInput failure with "line N: ..." for a line that cannot be read (a bad setting, a key
// twice, a NUL byte, a line longer than kMaxDeviceListLine), or with "more than LIMIT ports"
// when there are too many. Reads no more than it keeps.
Status ParseDeviceList(std::istream& in, std::vector<DeviceEntry>& entries,
                       std::size_t limit = kMaxServePorts);
Status ParseDeviceList(const std::string& text, std::vector<DeviceEntry>& entries,
                       std::size_t limit = kMaxServePorts);

// The file read and parsed into entries as ParseDeviceList does; a failure with a one-line
// reason naming it. Never waits: a named pipe is read only when a program writes to it.
Status ReadDeviceList(const std::string& path, std::vector<DeviceEntry>& entries,
                      std::size_t limit = kMaxServePorts);

}  // namespace vorn::tools
