// The pieces every table of the report is written with.
#include "runner/report_text.h"

namespace vorn::bench {

std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string Micro(double seconds) {
  return Format("%.0f", seconds * 1e6);
}

std::string Ratio(double value, double base) {
  return base > 0 ? Format("%.2f", value / base) : "-";
}

std::string YesNo(bool met) {
  return met ? "yes" : "**no**";
}

}  // namespace vorn::bench
