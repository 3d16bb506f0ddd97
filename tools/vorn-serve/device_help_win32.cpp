#include "vorn-serve/serve_options.h"

namespace vorn::tools {

const char* const kServeDeviceHelp =
    "  --device NAME         the serial port: COM1, COM2, ... COM10 and above too (opened\n"
    "                        as \\\\.\\COMn), or a device path; vorn-serve --list shows the\n"
    "                        ports there are; default: the port of ./config.ini, else COM1\n";
const char* const kServeListHelp =
    "  --list                print the serial ports Windows lists and exit: name and the\n"
    "                        device of its driver\n";
const char* const kServeWaitHelp =
    "  --wait                wait for the port to appear instead of exiting, and for it to\n"
    "                        come back when it goes away (unplugged): the download goes on;\n"
    "                        the port is looked for every second\n";

}  // namespace vorn::tools
