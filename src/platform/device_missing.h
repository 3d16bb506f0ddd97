#pragma once

namespace vorn::platform {

// True when the system's error number for opening a device says it is not there: no such
// path (or a link to nothing), no device behind the node, a pty with no far side. Other
// failures (in use, no permission, not a serial device) do not pass by waiting.
bool DeviceMissingError(int error);

}  // namespace vorn::platform
