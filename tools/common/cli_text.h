#pragma once
// Numbers and texts of the command-line tools: option values, JSON strings, rates.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::tools {

// Strict number arguments: the whole text must be the number, so "9600baud" or "" is bad
// usage rather than a quiet 9600 or 0.
// Decimal digits only, at most max.
std::optional<std::uint64_t> ParseUnsigned(std::string_view text, std::uint64_t max);

// A non-negative decimal number of seconds, such as 5 or 0.25, at most max. The bound keeps
// every time the tools count in whole milliseconds, and on the clock, far from overflow.
std::optional<double> ParseSeconds(std::string_view text, double max);

// The most seconds a time-out option takes: a week. Longer is as good as none.
inline constexpr double kMaxOptionSeconds = 7 * 24 * 3600;
// The least: times count in whole milliseconds.
inline constexpr double kMinOptionSeconds = 0.001;

// Pieces of JSON output.
// text as a JSON string, quotes included: control characters escaped, well-formed UTF-8 kept,
// and each other byte 0xXX as the escape \udcXX, so that any bytes come back from it.
std::string JsonString(const std::string& text);

// text for a terminal: control characters (C0, DEL and C1) and bytes that are not part of
// well-formed UTF-8 as escapes (\x1b, \n, \t, \xff), so that a name holding ESC[2J or a newline
// cannot redraw or split what the tools print; everything else as it is.
std::string TerminalText(const std::string& text);

// How both tools print a rate.
// A decimal rate such as "950 B/s", "11.5 kB/s", "5.2 MB/s": kB/s from 1000 B/s and MB/s
// from 10^6 B/s, so that a serial line's rate never shows as "0.0 MB/s".
std::string FormatRate(double bytesPerSecond);

}  // namespace vorn::tools
