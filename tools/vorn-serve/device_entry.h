#pragma once
// The ports of a rack, as the command line and a device list name them: a device, and the
// line settings given for it alone.

#include <string>
#include <vector>

#include "vorn-serve/serve_options.h"

namespace vorn::tools {

// DEVICE[,KEY=VALUE]...: a comma splits only where KEY= follows with KEY a line setting, so
// a path that holds a comma otherwise is kept whole. False for an empty device or a bad value.
bool ParseDeviceEntry(const std::string& text, DeviceEntry& entry);

// One device a line, DEVICE [KEY=VALUE ...] apart by white space; blank lines and lines that
// start with # are skipped. False with "line N: ..." in error for a line that cannot be read.
bool ParseDeviceList(const std::string& text, std::vector<DeviceEntry>& entries,
                     std::string& error);

// The file read and parsed; false with a one-line reason naming it.
bool ReadDeviceList(const std::string& path, std::vector<DeviceEntry>& entries, std::string& error);

}  // namespace vorn::tools
