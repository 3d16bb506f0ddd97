// Any --device value and any --device-list text: parsing never crashes, every refusal comes
// with a one-line message of bounded length (what vorn-serve prints before it exits with
// status 1), and every port taken is a device named by a word of its own within the limit.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "vorn-serve/device_entry.h"
#include "vorn-serve/serve_options.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// A message that a terminal takes as one line and a person can read.
void CheckMessage(const std::string& message) {
  Check(!message.empty());
  Check(message.size() <= 512);
  for (char c : message) Check(static_cast<unsigned char>(c) >= 0x20 || c == '\t');
}

void CheckList(const std::string& text) {
  std::vector<vorn::tools::DeviceEntry> entries;
  const vorn::Status parsed = vorn::tools::ParseDeviceList(text, entries, 64);
  if (!parsed) {
    CheckMessage(parsed.Why().Text());
    Check(entries.size() <= 64);
    return;
  }
  Check(entries.size() <= 64);
  for (const vorn::tools::DeviceEntry& entry : entries) {
    Check(!entry.device.empty() && entry.device[0] != '#');
    Check(entry.device.find_first_of(std::string(" \t\r\n\v\f\0", 7)) == std::string::npos);
  }
}

void CheckSpec(const std::string& text) {
  // A command line holds no NUL: the value is what comes before one.
  const std::string value = text.substr(0, text.find('\0'));
  const vorn::tools::ServeInvocation parsed =
      vorn::tools::ParseServeArgs({"--device", value, "file.bin"});
  if (parsed.command == vorn::tools::ServeCommand::kBadUsage) {
    CheckMessage(parsed.error);
    return;
  }
  Check(parsed.options.devices.size() == 1);
  Check(!parsed.options.devices[0].device.empty());
  Check(value.rfind(parsed.options.devices[0].device, 0) == 0);  // the value starts with it
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  CheckList(text);
  CheckSpec(text);
  return 0;
}
