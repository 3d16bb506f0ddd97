#pragma once
// The stable name udev gives a serial device: the link under /dev/serial/by-id that leads to
// it, whatever path the device was named by. Windows has no such links.

#include <optional>
#include <string>

namespace vorn::tools {

inline constexpr const char* kSerialByIdFolder = "/dev/serial/by-id";

// The name (not the path) of the link in folder whose target is device, compared as
// canonical paths; the first by name when several are. None when there is no such link, the
// device does not exist or the folder is missing. One implementation per platform.
std::optional<std::string> ByIdName(const std::string& device,
                                    const std::string& folder = kSerialByIdFolder);

}  // namespace vorn::tools
