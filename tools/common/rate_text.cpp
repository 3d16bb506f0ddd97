#include "common/rate_text.h"

#include <cstdio>

namespace vorn::tools {

std::string FormatRate(double bytesPerSecond) {
  char text[64];
  // The unit goes by the rounded figure, so that 999.97 kB/s reads "1.0 MB/s".
  if (bytesPerSecond >= 999.95e3) {
    std::snprintf(text, sizeof text, "%.1f MB/s", bytesPerSecond / 1e6);
  } else if (bytesPerSecond >= 999.5) {
    std::snprintf(text, sizeof text, "%.1f kB/s", bytesPerSecond / 1e3);
  } else {
    std::snprintf(text, sizeof text, "%.0f B/s", bytesPerSecond);
  }
  return text;
}

}  // namespace vorn::tools
