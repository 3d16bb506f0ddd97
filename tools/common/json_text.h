#pragma once
// Pieces of JSON output.

#include <string>

namespace vorn::tools {

// text as a JSON string, quotes included. Bytes that are not part of well-formed UTF-8
// are written as \u00XX, one escape per byte; every character is written as itself.
std::string JsonString(const std::string& text);

}  // namespace vorn::tools
