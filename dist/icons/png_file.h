#pragma once
// A PNG file of an RGBA picture, written without a compression library: its image data is
// a zlib stream of stored (uncompressed) blocks, which every PNG reader takes, and icons
// are small enough for that.

#include <cstdint>
#include <vector>

#include "rgba_image.h"

namespace vorn::icons {

std::vector<std::uint8_t> EncodePng(const RgbaImage& image);

}  // namespace vorn::icons
