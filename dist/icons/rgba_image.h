#pragma once
// An icon picture as 8-bit RGBA pixels, read from the program's XPM icon data and resampled
// for the sizes the data does not hold.

#include <cstdint>
#include <optional>
#include <vector>

namespace vorn::icons {

struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
  bool operator==(const Rgba&) const = default;
};

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<Rgba> pixels;  // row by row, from the top left
  const Rgba& At(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

// XPM with one character a pixel and colours given as "c #RRGGBB" or "c None"; nothing
// for data that does not read that way.
std::optional<RgbaImage> ReadXpm(const char* const* xpm);

// A square picture of size pixels, each the area-weighted mean of the source pixels it
// covers (in premultiplied colour, so transparent pixels lend no colour to the edges).
RgbaImage Resample(const RgbaImage& source, int size);

}  // namespace vorn::icons
