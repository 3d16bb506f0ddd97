#pragma once
// vorn-serve --image: whether a file is an image the target's loader takes (its header, the
// size the header gives, the payload's CRC-32), so that a wrong file is never served.

#include <cstdint>
#include <string>

#include "os/result.h"

namespace vorn::tools {

// Whether the size bytes at file are a sound image; a kInput failure says what is wrong, one
// line.
Status CheckImage(const std::uint8_t* file, std::uint64_t size);

}  // namespace vorn::tools
