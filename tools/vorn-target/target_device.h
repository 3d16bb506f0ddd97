#pragma once
// vorn-target's end of a real serial line.

#include <cstdint>
#include <string>

namespace vorn::tools {

// Opens path for reading and writing, raw, at speed with 8 data bits, no parity and one
// stop bit when it is a tty. The descriptor, or -1 with a one-line reason.
int OpenTargetDevice(const std::string& path, std::uint32_t speed, std::string& error);

}  // namespace vorn::tools
