#pragma once
// Opening a --device-list file without ever waiting: a regular file, or a named pipe that a
// program writes to. One implementation per platform.

#include <istream>
#include <memory>
#include <string>

namespace vorn::tools {

// The list's text as a stream; null when it cannot be read, with why set when there is more
// to say than that ("a named pipe that no program writes"). Anything but a regular file or a named
// pipe is refused unopened, so that no device is ever touched.
std::unique_ptr<std::istream> OpenDeviceListFile(const std::string& path, std::string& why);

}  // namespace vorn::tools
