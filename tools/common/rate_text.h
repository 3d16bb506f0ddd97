#pragma once
// How both tools print a rate.

#include <string>

namespace vorn::tools {

// A decimal rate such as "950 B/s", "11.5 kB/s", "5.2 MB/s": kB/s from 1000 B/s and MB/s
// from 10^6 B/s, so that a serial line's rate never shows as "0.0 MB/s".
std::string FormatRate(double bytesPerSecond);

}  // namespace vorn::tools
