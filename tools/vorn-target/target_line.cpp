#include "vorn-target/target_line.h"

#include <unistd.h>

#include "vorn-target/target_device.h"

namespace vorn::tools {

TargetLine::~TargetLine() {
  HangUp();
}

bool TargetLine::Open(const std::string& device, const std::string& ptyLink, std::uint32_t speed,
                      std::string& error) {
  HangUp();
  if (!ptyLink.empty()) return pty_.Create(ptyLink, error);
  device_ = OpenTargetDevice(device, speed, error);
  return device_ >= 0;
}

void TargetLine::HangUp() {
  pty_.Drop();
  if (device_ >= 0) close(device_);
  device_ = -1;
}

}  // namespace vorn::tools
