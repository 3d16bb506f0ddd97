/*
 * Scans blanks, a sign and digits in one pass, accumulating unsigned because signed overflow is
 * undefined.
 */
#include "platform/decimal_prefix.h"

#include "platform/c_locale.h"

namespace vorn::platform {
namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

std::int32_t DecimalPrefix(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::uint32_t value = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    value = value * 10u + static_cast<std::uint32_t>(text[i] - '0');
  }
  // Still unsigned, so "-2147483648" works: 0 - 2147483648 wraps to the same bits, which the cast
  // reads as the minimum.
  if (negative) value = 0u - value;
  return static_cast<std::int32_t>(value);
}

}  // namespace vorn::platform
