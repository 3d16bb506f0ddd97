#include "platform/win32_api.h"
#include "vorn-serve/serve_options.h"
#include "vorn-serve/serve_wait.h"

namespace vorn::tools {

const char* const kServeDeviceHelp =
    "  --device NAME         the serial port: COM1, COM2, ... COM10 and above too (opened\n"
    "                        as \\\\.\\COMn), or a device path; vorn-serve --list shows the\n"
    "                        ports there are; default: the port of ./config.ini, else COM1.\n"
    "                        Give it again for more ports, each with its own settings if\n"
    "                        need be: COM5,speed=921600,parity=even (keys speed, data-bits,\n"
    "                        parity, stop-bits, flow)\n";
const char* const kServeListHelp =
    "  --list                print the serial ports Windows lists and exit: name and the\n"
    "                        device of its driver\n";
const char* const kServeWaitHelp =
    "  --wait                wait for the port to appear instead of exiting, and for it to\n"
    "                        come back when it goes away (unplugged): the download goes on;\n"
    "                        the port is looked for every second\n";

bool DeviceNotReadyError(int error) {
  switch (static_cast<::DWORD>(error)) {
    case ERROR_ACCESS_DENIED:  // a port still held as it comes back
    case ERROR_SHARING_VIOLATION:
      return true;
    default:
      return false;
  }
}

}  // namespace vorn::tools
