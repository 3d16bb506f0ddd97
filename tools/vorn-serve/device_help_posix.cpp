#include "vorn-serve/serve_options.h"

namespace vorn::tools {

const char* const kServeDeviceHelp =
    "  -d, --device PATH     the serial device: a path such as /dev/ttyUSB0 or\n"
    "                        /dev/serial/by-id/..., or COM1 to COM4 (./COMn when it\n"
    "                        exists, else /dev/ttyS0 to /dev/ttyS3); default: the\n"
    "                        port of ./config.ini, else COM1. Give it again for more\n"
    "                        ports, each with its own settings if need be:\n"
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

}  // namespace vorn::tools
