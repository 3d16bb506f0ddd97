#pragma once
// Pieces of JSON output.

#include <string>

namespace vorn::tools {

// text as a JSON string, quotes included: control characters escaped, well-formed UTF-8 kept,
// and each other byte 0xXX as the escape \udcXX, so that any bytes come back from it.
std::string JsonString(const std::string& text);

}  // namespace vorn::tools
