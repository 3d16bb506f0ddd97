#pragma once
// Why a port could not be opened, in words, with the hint a permission error calls for. The
// application puts it below "Failed initializing port."; vorn-serve prints it as its error.

#include <string>

#include "serial/serial_port.h"
#include "settings/port_settings.h"

namespace vorn {

// One or two lines naming the device tried (the name given to Open, and the path it maps
// to when that differs) and the system's reason. settings holds the texts the port was
// opened with; error is the system's error number of the open.
std::string OpenFailureText(const std::string& device, const PortSettings& settings,
                            OpenFailure failure, int error);

}  // namespace vorn
