#pragma once
// The target's side of a pty, written and read without the user-interface thread's help.

#include <chrono>
#include <cstdint>
#include <vector>

namespace vorn::uitest {

// Writes all of bytes to fd; false when the line did not take them within limit.
bool SendFromTarget(int fd, const std::vector<std::uint8_t>& bytes,
                    std::chrono::milliseconds limit = std::chrono::seconds(30));

// Reads count bytes from fd; fewer when they do not come within limit or the line ends.
std::vector<std::uint8_t> ReceiveAtTarget(
    int fd, std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(20));

}  // namespace vorn::uitest
