// An icon picture as 8-bit RGBA pixels, read from the XPM icon data and resampled.
#include "rgba_image.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace vorn::icons {

namespace {

// An XPM colour entry: "c #RRGGBB" or "c None".
std::optional<Rgba> ReadColour(const char* entry) {
  if (std::strncmp(entry, "c ", 2) != 0) return std::nullopt;
  const char* value = entry + 2;
  if (std::strcmp(value, "None") == 0) return Rgba{};
  unsigned r = 0, g = 0, b = 0;
  char end = 0;
  // The length is checked as well because %2x also accepts a single digit; the trailing %c would
  // raise the count to 4 if anything followed the colour.
  if (std::strlen(value) != 7 || std::sscanf(value, "#%2x%2x%2x%c", &r, &g, &b, &end) != 3) {
    return std::nullopt;
  }
  return Rgba{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
              static_cast<std::uint8_t>(b), 255};
}

// The overlap of [a0, a1) and [b0, b1).
double Overlap(double a0, double a1, double b0, double b1) {
  // Intervals that do not meet would give a negative length, so the result stops at 0.
  return std::max(0.0, std::min(a1, b1) - std::max(a0, b0));
}

std::uint8_t Channel(double value) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

}  // namespace

std::optional<RgbaImage> ReadXpm(const char* const* xpm) {
  int width = 0, height = 0, colours = 0, perPixel = 0;
  // Only one character a pixel is accepted, since the palette is keyed by a single char and a
  // row's length must equal the width.
  if (std::sscanf(xpm[0], "%d %d %d %d", &width, &height, &colours, &perPixel) != 4 ||
      perPixel != 1 || width <= 0 || height <= 0 || colours <= 0) {
    return std::nullopt;
  }
  std::map<char, Rgba> palette;
  for (int i = 1; i <= colours; ++i) {
    const char* line = xpm[i];
    // The key character comes first and may itself be a space, so only the separator after it is
    // checked.
    if (std::strlen(line) < 3 || line[1] != ' ') return std::nullopt;
    auto colour = ReadColour(line + 2);
    if (!colour) return std::nullopt;
    palette[line[0]] = *colour;
  }
  RgbaImage image{width, height, {}};
  image.pixels.reserve(static_cast<std::size_t>(width * height));
  for (int y = 0; y < height; ++y) {
    // Rows follow the header and the colour lines: with 5 colours, row 0 is xpm[6]. The array's
    // length is not known here, so it must hold as many lines as its header announces.
    const std::string row = xpm[1 + colours + y];
    if (row.size() != static_cast<std::size_t>(width)) return std::nullopt;
    for (char c : row) {
      auto colour = palette.find(c);
      if (colour == palette.end()) return std::nullopt;
      image.pixels.push_back(colour->second);
    }
  }
  return image;
}

RgbaImage Resample(const RgbaImage& source, int size) {
  RgbaImage out{size, size, {}};
  out.pixels.reserve(static_cast<std::size_t>(size * size));
  // Source pixels per output pixel. From 32 to 48 this is 0.667, so output column 1 spans 0.667 to
  // 1.333 and takes equal parts of source columns 0 and 1.
  const double sx = static_cast<double>(source.width) / size;
  const double sy = static_cast<double>(source.height) / size;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      double r = 0, g = 0, b = 0, a = 0, area = 0;
      // Truncation finds the first source row touched; the height test keeps a rounded-up upper
      // bound from reading past the last row.
      for (int v = static_cast<int>(y * sy); v < source.height && v < (y + 1) * sy; ++v) {
        const double h = Overlap(y * sy, (y + 1) * sy, v, v + 1);
        for (int u = static_cast<int>(x * sx); u < source.width && u < (x + 1) * sx; ++u) {
          const double w = Overlap(x * sx, (x + 1) * sx, u, u + 1) * h;
          const Rgba& p = source.At(u, v);
          const double alpha = p.a / 255.0;
          r += w * p.r * alpha;
          g += w * p.g * alpha;
          b += w * p.b * alpha;
          a += w * alpha;
          area += w;
        }
      }
      // Nothing visible was covered, and the colour division below would be by 0.
      if (a <= 0) {
        out.pixels.push_back(Rgba{});
        continue;
      }
      // Colour is divided by the summed alpha, which undoes the premultiplying, while alpha is
      // divided by the whole area. A pixel one quarter opaque with red 200 and otherwise
      // transparent keeps red 200 and gets alpha 64.
      out.pixels.push_back(
          Rgba{Channel(r / a), Channel(g / a), Channel(b / a), Channel(255.0 * a / area)});
    }
  }
  return out;
}

}  // namespace vorn::icons
