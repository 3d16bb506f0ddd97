/*
 * Holds the --device help text for Windows, with indentation and line breaks built in, ready to
 * print.
 */
#include "serve/serve_options.h"

namespace vorn::tools {

const char* const kServeDeviceHelp =
    "  --device NAME         the serial port: COM1, COM2, ... COM10 and above too (opened\n"
    "                        as \\\\.\\COMn), or a device path; vorn-serve --list shows the\n"
    "                        ports there are; default: the port of ./config.ini, else COM1\n";

}  // namespace vorn::tools
