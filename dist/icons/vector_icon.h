#pragma once
// The application icon as shapes on a 32-unit square, the picture the pixel icon draws:
// an arrow carrying data down into a chip. The scalable icon is these shapes; the large PNG
// sizes are rendered from them, smoothly, instead of enlarging the pixel grid.

#include <string>
#include <vector>

#include "rgba_image.h"

namespace vorn::icons {

struct Point {
  double x = 0, y = 0;
};

struct Shape {
  enum Kind { kPolygon, kCircle } kind = kPolygon;
  Rgba colour;
  std::vector<Point> points;  // kPolygon: its corners; kCircle: its centre, then radius in x
};

// In painting order, each over those before it.
const std::vector<Shape>& IconShapes();

// The shapes as an SVG document with a viewBox of 0 0 32 32.
std::string EncodeVectorSvg(const std::vector<Shape>& shapes);

// The shapes painted on a size x size picture, 4 x 4 samples a pixel.
RgbaImage RenderShapes(const std::vector<Shape>& shapes, int size);

}  // namespace vorn::icons
