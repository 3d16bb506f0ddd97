#pragma once
// What the POSIX serial code shares, from the port's backend to the tools and the simulated
// target: telling a pty, waiting until a deadline, and the list of ports from given folders.
// A tty opened outside the serial port takes its line settings through termios2_linux.h,
// as the port does.

#include <chrono>
#include <string>
#include <vector>

#include "os/serial_device.h"

namespace vorn::platform {

// True for the slave side of a Unix98 pseudo-terminal, which keeps any speed but always
// reports 8 data bits without parity, and has no modem lines.
bool IsPtySlave(int fd);

// poll's time-out for a wait until deadline: 0 once it has passed, else rounded up to whole
// milliseconds, so that a poll never returns before the deadline; at most about 11 days, a
// wait that long ends early and is simply waited again.
int PollTimeout(std::chrono::steady_clock::time_point deadline);

// ListSystemSerialPorts from the given folders (sysfs' class/tty, /dev/serial/by-id and
// /dev), so that a test can make them.
std::vector<SystemSerialPort> ListSerialPortsIn(const std::string& sysClassTty,
                                                const std::string& byIdFolder,
                                                const std::string& devFolder);

}  // namespace vorn::platform
