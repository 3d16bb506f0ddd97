#pragma once
// Character classes as the runtime library has them in the "C" locale, whatever locale the
// process runs in.

namespace vorn::platform {

// What isspace takes for white space: ' ', '\t', '\n', '\v', '\f' and '\r'. Takes a
// character, or getc's result.
constexpr bool IsSpace(int c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

}  // namespace vorn::platform
