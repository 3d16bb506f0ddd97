#include <cerrno>

#include "vorn-serve/serve_options.h"
#include "vorn-serve/serve_wait.h"

namespace vorn::tools {

const char* const kServeDeviceHelp =
    "  -d, --device PATH     the serial device: a path such as /dev/ttyUSB0 or\n"
    "                        /dev/serial/by-id/..., or COMn (./COMn when it exists,\n"
    "                        else /dev/ttyS(n-1)); default: the port of\n"
    "                        ./config.ini; with neither, nothing is opened. Give\n"
    "                        it again for more ports, each with its own settings\n"
    "                        if need be:\n"
    "                        PATH,speed=921600,parity=even (keys speed, data-bits,\n"
    "                        parity, stop-bits, flow)\n";
const char* const kServeListHelp =
    "  --list                print this machine's serial devices and exit: path,\n"
    "                        by-id and by-path names, driver, USB ids and strings,\n"
    "                        the FTDI latency timer\n";
const char* const kServeWaitHelp =
    "  --wait                wait for the device to appear instead of exiting, and\n"
    "                        for it to come back when it hangs up (unplugged): the\n"
    "                        download goes on; a by-id or by-path link finds its\n"
    "                        adapter again under whichever node it gets\n";

bool DeviceNotReadyError(int error) {
  switch (error) {
    case EACCES:  // a new node is root's until udev hands it over
    case EPERM:
    case EBUSY:   // held a moment longer by whoever had it
    case ENOTTY:  // a link that leads to something else for a moment
      return true;
    default:
      return false;
  }
}

}  // namespace vorn::tools
