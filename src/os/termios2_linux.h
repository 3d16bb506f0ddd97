#pragma once
// Line settings through the kernel's termios2, kept apart because <asm/termbits.h> and
// <termios.h> cannot meet in one source file.

#include "os/serial_device.h"

namespace vorn::platform {

// The device's settings as a DCB. False when the device cannot tell them.
bool ReadLineSettings(int fd, DCB& dcb);

// Applies the DCB in raw mode (any speed, through BOTHER) and reads it back; false when the
// record asks for what the device cannot do, or the device did not take a setting. A pty
// always reports 8 data bits without parity, so those are not judged there.
bool WriteLineSettings(int fd, const DCB& dcb, bool isPty);

// Empties the driver's input buffer, its output buffer, or both.
bool FlushLine(int fd, bool input = true, bool output = true);

// The device's whole termios2 state, held as plain bytes so that callers need not see the
// kernel header.
struct SavedLineState {
  alignas(4) unsigned char bytes[64];
  bool saved = false;
};

// Takes the state as it is now; false when the device cannot tell it.
bool SaveLineState(int fd, SavedLineState& state);
// Puts a saved state back at once, without waiting for output or discarding any.
bool RestoreLineState(int fd, const SavedLineState& state);

}  // namespace vorn::platform
