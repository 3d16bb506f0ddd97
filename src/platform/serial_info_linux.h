#pragma once
// The driver's low-latency flag in the serial info of a tty (TIOCGSERIAL/TIOCSSERIAL).
// ftdi_sio turns it into a 1 ms latency timer, and lets any user that may open the port set
// it. Kept apart: <linux/serial.h> is a kernel header.

namespace vorn::platform {

// False when the driver keeps no serial info (ptys and many USB drivers).
bool ReadLowLatencyFlag(int fd, bool& on);
// Changes the flag alone, the rest of the serial info as the driver reported it. False when
// the driver refuses.
bool WriteLowLatencyFlag(int fd, bool on);

}  // namespace vorn::platform
