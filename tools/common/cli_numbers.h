#pragma once
// Strict number arguments: the whole text must be the number, so "9600baud" or "" is bad
// usage rather than a quiet 9600 or 0.

#include <cstdint>
#include <optional>
#include <string_view>

namespace vorn::tools {

// Decimal digits only, at most max.
std::optional<std::uint64_t> ParseUnsigned(std::string_view text, std::uint64_t max);

// A non-negative decimal number of seconds, such as 5 or 0.25, at most max. The bound keeps
// every time the tools count in whole milliseconds, and on the clock, far from overflow.
std::optional<double> ParseSeconds(std::string_view text, double max);

// The most seconds a time-out option takes: a week. Longer is as good as none.
inline constexpr double kMaxOptionSeconds = 7 * 24 * 3600;

}  // namespace vorn::tools
