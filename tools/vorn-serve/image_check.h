#pragma once
// vorn-serve --image: whether a file is an image the target's loader takes (its header, the
// size the header gives, the payload's CRC-32), so that a wrong file is never served.

#include <cstdint>
#include <string>

namespace vorn::tools {

// Empty when the size bytes at file are a sound image; else what is wrong, one line.
std::string CheckImage(const std::uint8_t* file, std::uint64_t size);

}  // namespace vorn::tools
