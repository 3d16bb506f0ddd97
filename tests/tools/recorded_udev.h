#pragma once
// A device database read from udev's own printout of ttys (see data/udev/README.md).

#include <string>
#include <vector>

#include "common/serial_list.h"

namespace vorn::testing_support {

class RecordedDeviceDatabase final : public tools::DeviceDatabase {
 public:
  // text: what `udevadm info --query=all` and `--attribute-walk` print, tty after tty.
  explicit RecordedDeviceDatabase(const std::string& text);
  std::vector<tools::TtyRecord> Ttys() override { return ttys_; }

 private:
  std::vector<tools::TtyRecord> ttys_;
};

// Every *.txt of the folder, in name order, as one text.
std::string ReadRecordings(const std::string& folder);

}  // namespace vorn::testing_support
