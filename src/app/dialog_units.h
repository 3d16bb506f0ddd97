#pragma once
// Dialog units to pixels: a horizontal unit is a quarter of the dialog font's average
// character width, a vertical unit an eighth of its height.

namespace vorn::app {

struct DialogBaseUnits {
  int width;   // average character width in pixels
  int height;  // character height in pixels
};

inline int DialogUnitsToPixelsX(int x, DialogBaseUnits units) {
  return x * units.width / 4;
}

inline int DialogUnitsToPixelsY(int y, DialogBaseUnits units) {
  return y * units.height / 8;
}

}  // namespace vorn::app
