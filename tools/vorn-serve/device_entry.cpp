#include "vorn-serve/device_entry.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "download/file_image.h"
#include "platform/regular_file.h"
#include "platform/system_error_text.h"

namespace vorn::tools {

namespace {

const char* const kKeys[] = {"speed=", "data-bits=", "parity=", "stop-bits=", "flow="};

// Whether text at `at` starts a KEY= of a line setting.
bool KeyAt(const std::string& text, std::size_t at) {
  for (const char* key : kKeys) {
    if (text.compare(at, std::char_traits<char>::length(key), key) == 0) return true;
  }
  return false;
}

bool SetPair(const std::string& pair, DeviceEntry& entry) {
  const std::size_t equals = pair.find('=');
  if (equals == std::string::npos) return false;
  return SetDeviceKey(pair.substr(0, equals), pair.substr(equals + 1), entry);
}

}  // namespace

bool ParseDeviceEntry(const std::string& text, DeviceEntry& entry) {
  std::vector<std::size_t> splits;
  for (std::size_t at = text.find(','); at != std::string::npos; at = text.find(',', at + 1)) {
    if (KeyAt(text, at + 1)) splits.push_back(at);
  }
  splits.push_back(text.size());
  entry = DeviceEntry();
  entry.device = text.substr(0, splits.front());
  for (std::size_t i = 0; i + 1 < splits.size(); ++i) {
    const std::size_t from = splits[i] + 1;
    if (!SetPair(text.substr(from, splits[i + 1] - from), entry)) return false;
  }
  return !entry.device.empty();
}

bool ParseDeviceList(const std::string& text, std::vector<DeviceEntry>& entries,
                     std::string& error) {
  std::istringstream lines(text);
  int number = 0;
  for (std::string line; std::getline(lines, line);) {
    ++number;
    std::istringstream words(line);
    std::string device;
    if (!(words >> device) || device[0] == '#') continue;
    DeviceEntry entry;
    entry.device = device;
    for (std::string pair; words >> pair;) {
      if (!SetPair(pair, entry)) {
        error = "line " + std::to_string(number) + ": bad setting '" + pair + "'";
        return false;
      }
    }
    entries.push_back(std::move(entry));
  }
  return true;
}

bool ReadDeviceList(const std::string& path, std::vector<DeviceEntry>& entries,
                    std::string& error) {
  // Only a regular file is read: a named pipe would not return.
  std::error_code failed;
  std::ifstream file;
  if (std::filesystem::is_regular_file(path, failed)) file.open(path, std::ios::binary);
  if (!file.is_open()) {
    platform::FileKind kind = platform::FileKind::kRegular;
    int why = 0;
    platform::RegularFile probe;  // only to learn the system's reason
    probe.Open(path, kind, why);
    error = "cannot read the device list " + path + ": " +
            (why != 0 ? platform::SystemErrorText(why) : NotRegularReason(kind));
    return false;
  }
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (!ParseDeviceList(text, entries, error)) {
    error = "the device list " + path + ", " + error;
    return false;
  }
  return true;
}

}  // namespace vorn::tools
