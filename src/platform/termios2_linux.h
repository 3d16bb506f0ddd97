#pragma once
// Line settings through the kernel's termios2, kept apart because <asm/termbits.h> and
// <termios.h> cannot meet in one source file.

#include "platform/serial_device.h"

namespace vorn::platform {

// The device's settings as a DCB. False when the device cannot tell them.
bool ReadLineSettings(int fd, DCB& dcb);

// Applies the DCB in raw mode (any speed, through BOTHER) and reads it back; false when the
// record asks for what the device cannot do, or the device did not take a setting. A pty
// always reports 8 data bits without parity, so those are not judged there.
bool WriteLineSettings(int fd, const DCB& dcb, bool isPty);

// Empties both driver buffers.
bool FlushLine(int fd);

}  // namespace vorn::platform
