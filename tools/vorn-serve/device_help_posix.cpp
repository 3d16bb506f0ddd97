// vorn-serve on POSIX: the help texts of its devices, what "not ready yet" means while a
// device is waited for, and the open-file limit many ports need.
#include <sys/resource.h>

#include <cerrno>

#include "vorn-serve/serve_options.h"
#include "vorn-serve/serve_ports.h"
#include "vorn-serve/serve_wait.h"

namespace vorn::tools {

const char* const kServeDeviceHelp =
    "  -d, --device PATH     the serial device: a path such as /dev/ttyUSB0 or\n"
    "                        /dev/serial/by-id/..., or COMn (./COMn when it exists,\n"
    "                        else /dev/ttyS(n-1)); default: the port of\n"
    "                        ./config.ini, else COM1. Give it again for more ports,\n"
    "                        each with its own settings if need be:\n"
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
    case EISDIR:  // a link that leads to a folder for a moment
    case ELOOP:   // links being replaced, one leading to another for a moment
      return true;
    default:
      return false;
  }
}

}  // namespace vorn::tools

namespace vorn::tools {

bool RaiseOpenFileLimit(std::size_t ports, std::string& reason) {
  const std::size_t needed = OpenFilesNeeded(ports);
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return true;  // nothing to judge by
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur >= needed) return true;
  if (limit.rlim_cur == RLIM_INFINITY) return true;
  const bool enough = limit.rlim_max == RLIM_INFINITY || limit.rlim_max >= needed;
  rlimit raised = limit;
  raised.rlim_cur = enough ? needed : limit.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &raised);
  if (enough) return true;
  reason = std::to_string(ports) + " ports need up to " + std::to_string(needed) +
           " open files, but this process may open no more than " + std::to_string(limit.rlim_max) +
           " (the hard limit of ulimit -n)";
  return false;
}

}  // namespace vorn::tools
