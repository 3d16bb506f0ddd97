// The application icon drawn from its shapes.
#include "vector_icon.h"

#include <cmath>
#include <cstdio>

namespace vorn::icons {

namespace {

constexpr Rgba kOutline{0x0A, 0x2A, 0x6A, 255};
constexpr Rgba kArrow{0x2F, 0x7F, 0xE8, 255};
constexpr Rgba kChipEdge{0x10, 0x14, 0x18, 255};
constexpr Rgba kChip{0x3C, 0x46, 0x50, 255};
constexpr Rgba kMark{0x8F, 0xA0, 0xB0, 255};
constexpr Rgba kPin{0xC8, 0xC8, 0xC8, 255};

Shape Box(double x, double y, double w, double h, Rgba colour) {
  return Shape{Shape::kPolygon, colour, {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}};
}

// The buffer holds exactly "#", six hex digits and the terminator; alpha is not written.
std::string Colour(const Rgba& p) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", p.r, p.g, p.b);
  return text;
}

// %g drops trailing zeros, so 13 is written "13" and 15.8 stays "15.8".
std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// Even-odd rule: a point is inside when a ray to its right crosses the edges an odd number
// of times.
bool Inside(const Shape& shape, double x, double y) {
  if (shape.kind == Shape::kCircle) {
    const double dx = x - shape.points[0].x, dy = y - shape.points[0].y, r = shape.points[1].x;
    return dx * dx + dy * dy <= r * r;
  }
  bool inside = false;
  const auto& p = shape.points;
  // j trails i by one corner and starts at the last, so the edge that closes the polygon is tested
  // too.
  for (std::size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
    // Counts an edge only when its ends lie on different sides of y. That skips horizontal edges,
    // keeping the division below from being by 0, and counts a corner shared by two edges
    // correctly. In the box from x 8 to 24, a point at x 10 has only the right edge beyond it: one
    // crossing, inside.
    if ((p[i].y > y) != (p[j].y > y) &&
        x < (p[j].x - p[i].x) * (y - p[i].y) / (p[j].y - p[i].y) + p[i].x) {
      inside = !inside;
    }
  }
  return inside;
}

}  // namespace

const std::vector<Shape>& IconShapes() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const std::vector<Shape> shapes = [] {
    std::vector<Shape> s;
    // The arrow: a dark outline under its blue body.
    s.push_back({Shape::kPolygon,
                 kOutline,
                 {{13, 0}, {19, 0}, {19, 7}, {25, 7}, {16, 15.8}, {7, 7}, {13, 7}}});
    // The shaft is one unit narrower on each side than the outline's, but both start at y 0, so no
    // dark edge shows across the top.
    s.push_back({Shape::kPolygon,
                 kArrow,
                 {{14, 0}, {18, 0}, {18, 8}, {22, 8}, {16, 14.2}, {10, 8}, {14, 8}}});
    // The chip's pins, then its body with the pin-one mark.
    for (double y : {17, 20, 23, 26}) {
      // The pins end at x 8 on the left and start at x 24 on the right, exactly where the chip's
      // sides are.
      s.push_back(Box(4, y, 4, 2, kPin));
      s.push_back(Box(24, y, 4, 2, kPin));
    }
    // Must come after the arrow: the outline's tip reaches y 15.8, and the chip's top edge at y 15
    // covers it.
    s.push_back(Box(8, 15, 16, 15, kChipEdge));
    // Inset by one unit on every side, which leaves the darker box showing as a border.
    s.push_back(Box(9, 16, 14, 13, kChip));
    s.push_back({Shape::kCircle, kMark, {{12, 19}, {1.1, 0}}});
    return s;
  }();
  return shapes;
}

std::string EncodeVectorSvg(const std::vector<Shape>& shapes) {
  std::string svg =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" "
      "viewBox=\"0 0 32 32\">\n";
  // SVG paints later elements over earlier ones, so writing the shapes in list order keeps the
  // same stacking as RenderShapes.
  for (const Shape& shape : shapes) {
    if (shape.kind == Shape::kCircle) {
      svg += "<circle cx=\"" + Number(shape.points[0].x) + "\" cy=\"" + Number(shape.points[0].y) +
             "\" r=\"" + Number(shape.points[1].x) + "\"";
    } else {
      svg += "<polygon points=\"";
      for (std::size_t i = 0; i < shape.points.size(); ++i) {
        svg += (i ? " " : "") + Number(shape.points[i].x) + "," + Number(shape.points[i].y);
      }
      svg += "\"";
    }
    svg += " fill=\"" + Colour(shape.colour) + "\"/>\n";
  }
  return svg + "</svg>\n";
}

RgbaImage RenderShapes(const std::vector<Shape>& shapes, int size) {
  constexpr int kSamples = 4;
  RgbaImage out{size, size, {}};
  out.pixels.reserve(static_cast<std::size_t>(size * size));
  // Icon units per output pixel, 0.5 at size 64.
  const double unit = 32.0 / size;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      double r = 0, g = 0, b = 0, covered = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          // Samples sit at the centres of a 4 x 4 grid within the pixel. At size 64 the first is
          // at (0 + 0.125) * 0.5 = 0.0625 units.
          const double ux = (x + (sx + 0.5) / kSamples) * unit;
          const double uy = (y + (sy + 0.5) / kSamples) * unit;
          const Shape* top = nullptr;
          // The whole list is scanned without stopping at a hit, because the last shape containing
          // the point is the one painted on top.
          for (const Shape& shape : shapes) {
            if (Inside(shape, ux, uy)) top = &shape;
          }
          // A sample outside every shape adds neither colour nor coverage, so it only lowers the
          // alpha.
          if (!top) continue;
          r += top->colour.r;
          g += top->colour.g;
          b += top->colour.b;
          covered += 1;
        }
      }
      if (covered == 0) {
        out.pixels.push_back(Rgba{});
        continue;
      }
      // Divides by the samples that hit, not by all 16, so edge pixels keep the full shape colour
      // instead of darkening. With 4 of 16 hit, the colour is the mean of those 4 and alpha is 64.
      auto channel = [covered](double sum) {
        return static_cast<std::uint8_t>(std::lround(sum / covered));
      };
      out.pixels.push_back(
          Rgba{channel(r), channel(g), channel(b),
               static_cast<std::uint8_t>(std::lround(255.0 * covered / (kSamples * kSamples)))});
    }
  }
  return out;
}

}  // namespace vorn::icons
