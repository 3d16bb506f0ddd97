#pragma once
// Pieces of JSON output.

#include <string>

namespace vorn::tools {

// text as a JSON string, quotes included.
std::string JsonString(const std::string& text);

}  // namespace vorn::tools
