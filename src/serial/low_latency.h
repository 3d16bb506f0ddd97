#pragma once
// Low-latency mode while a port is open: asked of the driver at open, the device's own
// setting given back at close. A driver without the mode is no failure: the port works as
// it would without it.

#include "platform/serial_device.h"

namespace vorn {

enum class LowLatency {
  kNotAsked,     // the caller did not want it
  kUnsupported,  // the driver has no such mode, refused it, or did not keep it
  kAlreadyOn,    // on before the port opened; nothing to give back
  kSet,          // switched on by the open; switched off again at close
};

// Asks for the mode; the result says what to give back.
LowLatency RequestLowLatency(platform::SerialDevice& device);
// Switches the mode off again if RequestLowLatency switched it on.
void RestoreLowLatency(platform::SerialDevice& device, LowLatency requested);

}  // namespace vorn
