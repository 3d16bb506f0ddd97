#pragma once
// Why the port could not be opened, in words, with the hint a permission error calls for.

#include <string>

#include "serial/serial_port.h"
#include "serve/serve_line.h"

namespace vorn::tools {

// One or two lines, without the program's name.
std::string OpenFailureText(const ServeLine& line, OpenFailure failure, int error);

}  // namespace vorn::tools
