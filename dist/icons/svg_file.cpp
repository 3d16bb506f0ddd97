/*
 * Writes a pixel picture as SVG text, one unit to a pixel. Each row is cut into runs of equal
 * pixels, and each run that is not fully transparent becomes one rectangle.
 */
#include "svg_file.h"

#include <cstdio>

namespace vorn::icons {

namespace {

std::string Colour(const Rgba& p) {
  // Room for "#", six digits and the terminating zero.
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", p.r, p.g, p.b);
  return text;
}

}  // namespace

std::string EncodeSvg(const RgbaImage& image) {
  const std::string w = std::to_string(image.width), h = std::to_string(image.height);
  std::string svg =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
      "width=\"" +
      w + "\" height=\"" + h + "\" viewBox=\"0 0 " + w + " " + h +
      "\" shape-rendering=\"crispEdges\">\n";
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width;) {
      const Rgba& p = image.At(x, y);
      // Starting at 1 makes sure x moves on, since the loop header has no step. A row A A B gives
      // widths 2 and 1.
      int run = 1;
      while (x + run < image.width && image.At(x + run, y) == p) ++run;
      if (p.a != 0) {
        svg += "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" width=\"" +
               std::to_string(run) + "\" height=\"1\" fill=\"" + Colour(p) + "\"";
        // The fill holds no alpha, so partial alpha is written separately.
        if (p.a != 255) svg += " fill-opacity=\"" + std::to_string(p.a / 255.0) + "\"";
        svg += "/>\n";
      }
      x += run;
    }
  }
  svg += "</svg>\n";
  return svg;
}

}  // namespace vorn::icons
