#include "serial/low_latency.h"

namespace vorn {

LowLatency RequestLowLatency(platform::SerialDevice& device) {
  bool on = false;
  // Without the old setting there is nothing to give back, so nothing is changed.
  if (!device.GetLowLatency(on)) return LowLatency::kUnsupported;
  if (on) return LowLatency::kAlreadyOn;
  if (!device.SetLowLatency(true)) return LowLatency::kUnsupported;
  // Some drivers accept the request and drop the flag; reading back tells.
  if (!device.GetLowLatency(on) || !on) return LowLatency::kUnsupported;
  return LowLatency::kSet;
}

void RestoreLowLatency(platform::SerialDevice& device, LowLatency requested) {
  if (requested == LowLatency::kSet) device.SetLowLatency(false);
}

}  // namespace vorn
