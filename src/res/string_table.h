#pragma once
// The program's string table.

#include <string>

namespace vorn::res {

// The string with this number; empty when the table has none.
std::string LoadString(int id);

}  // namespace vorn::res
