// vorn-serve on Windows: the help texts of its ports, what "not ready yet" means while a
// port is waited for, and the open-file limit (none).
#include "os/win32_api.h"
#include "vorn-serve/serve_options.h"
#include "vorn-serve/serve_ports.h"
#include "vorn-serve/serve_wait.h"

namespace vorn::tools {

// Backslashes are doubled for C++: the user reads two, a dot, one more and COMn.
const char* const kServeDeviceHelp =
    "  -d, --device NAME     the serial port: COM1, COM2, ... COM10 and above too\n"
    "                        (opened as \\\\.\\COMn), or a device path; vorn-serve\n"
    "                        --list shows the ports there are; default: the port of\n"
    "                        ./config.ini, else COM1. Give it again for more ports,\n"
    "                        each with its own settings if need be:\n"
    "                        COM5,speed=921600,parity=even (keys speed, data-bits,\n"
    "                        parity, stop-bits, flow)\n";
const char* const kServeListHelp =
    "  --list                print the serial ports Windows lists and exit: name and\n"
    "                        the device of its driver\n";
const char* const kServeWaitHelp =
    "  --wait                wait for the port to appear instead of exiting, and for\n"
    "                        it to come back when it goes away (unplugged): the\n"
    "                        download goes on; the port is looked for every second\n";

// True for a port that exists but is held; other codes, ERROR_FILE_NOT_FOUND among them, give
// false.
bool DeviceNotReadyError(int error) {
  // Win32 error codes are DWORDs, while the shared signature carries an int.
  switch (static_cast<::DWORD>(error)) {
    case ERROR_ACCESS_DENIED:  // a port still held as it comes back
    case ERROR_SHARING_VIOLATION:
      return true;
    default:
      return false;
  }
}

}  // namespace vorn::tools

namespace vorn::tools {

// Handles have no such limit.
bool RaiseOpenFileLimit(std::size_t, std::string&) {
  return true;
}

}  // namespace vorn::tools
