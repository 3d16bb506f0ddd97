#pragma once
// The scalable icon: the pixel picture as SVG squares, one rectangle for each run of equal
// pixels in a row, so that it scales without blurring its grid.

#include <string>

#include "rgba_image.h"

namespace vorn::icons {

std::string EncodeSvg(const RgbaImage& image);

}  // namespace vorn::icons
