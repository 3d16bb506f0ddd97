#pragma once
// The program's texts are UTF-8; the window system's wide functions take UTF-16.

#include <string>
#include <string_view>

namespace vorn::app {

std::wstring Widen(std::string_view text);
std::string Narrow(std::wstring_view text);

}  // namespace vorn::app
