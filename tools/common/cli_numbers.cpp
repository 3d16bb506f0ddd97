/*
 * Turns argument text into bounded numbers, with nullopt for malformed or too large input.
 */
#include "common/cli_numbers.h"

#include <charconv>

namespace vorn::tools {

std::optional<std::uint64_t> ParseUnsigned(std::string_view text, std::uint64_t max) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Tested per digit: with max 255, "256" runs 2, 25, 256 and fails.
    if (value > max) return std::nullopt;
  }
  return value;
}

std::optional<double> ParseSeconds(std::string_view text, double max) {
  // from_chars alone would accept "-1", ".5", "inf" and "nan"; requiring a leading digit refuses
  // them.
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !(value <= max)) {
    return std::nullopt;
  }
  return value;
}

}  // namespace vorn::tools
