#pragma once
// The runtime library's text-to-number conversion, without its undefined overflow.

#include <cstdint>
#include <string_view>

namespace vorn::platform {

// Leading white space skipped, an optional sign, then decimal digits up to the first other
// character; 0 when there are no digits. Wraps modulo 2^32 instead of overflowing.
std::int32_t DecimalPrefix(std::string_view text);

}  // namespace vorn::platform
