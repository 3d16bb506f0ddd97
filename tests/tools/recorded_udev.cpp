// A device database read from udev's own printout of ttys.
#include "recorded_udev.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace vorn::testing_support {

namespace {

using tools::DeviceRecord;

// Attributes outside this list are dropped, so the records hold just those the serial list names.
bool Listed(const std::string& name) {
  return std::find(std::begin(tools::kListedAttributes), std::end(tools::kListedAttributes),
                   name) != std::end(tools::kListedAttributes);
}

// The quoted value of a line such as KERNELS=="1-2" or ATTRS{serial}=="A50285BI".
std::string Quoted(const std::string& line) {
  const std::size_t open = line.find("==\"");
  const std::size_t close = line.rfind('"');
  // When the last quote is the opening one itself, it stands at open + 2 and there is no value.
  // For =="" it stands at open + 3 and the result is empty as well. Taking the last quote keeps
  // quotes inside the value.
  if (open == std::string::npos || close < open + 3) return "";
  return line.substr(open + 3, close - open - 3);
}

// The path of a "looking at [parent ]device '...':" line.
std::string LookedAt(const std::string& line) {
  const std::size_t open = line.find('\'');
  const std::size_t close = line.rfind('\'');
  // With no quote both positions are npos, with one they are equal; either way the path is empty.
  return close > open ? line.substr(open + 1, close - open - 1) : "";
}

void TakeKey(const std::string& key, DeviceRecord& device) {
  const std::string value = Quoted(key);
  // Matching by prefix covers the device's own KERNEL and a parent's KERNELS alike, and so for the
  // other keys. ATTRS{serial}=="A50285BI" stores A50285BI under serial.
  if (key.rfind("KERNEL", 0) == 0) {
    device.sysName = value;
  } else if (key.rfind("SUBSYSTEM", 0) == 0) {
    device.subsystem = value;
  } else if (key.rfind("DRIVER", 0) == 0) {
    device.driver = value;
  } else if (key.rfind("ATTR", 0) == 0) {
    const std::size_t open = key.find('{');
    const std::size_t close = key.find('}');
    if (open == std::string::npos || close == std::string::npos) return;
    const std::string name = key.substr(open + 1, close - open - 1);
    if (Listed(name)) device.attributes[name] = value;
  }
}

}  // namespace

RecordedDeviceDatabase::RecordedDeviceDatabase(const std::string& text) {
  std::istringstream lines(text);
  // The record that key lines now belong to; each "looking at" line moves it on.
  DeviceRecord* device = nullptr;
  for (std::string line; std::getline(lines, line);) {
    const std::size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos) continue;
    const std::string item = line.substr(start);
    if (item.rfind("P: ", 0) == 0) {
      ttys_.emplace_back();
      // Growing ttys_ may move its records, so the old pointer must go. Key lines are ignored
      // until the next "looking at" line.
      device = nullptr;
    } else if (ttys_.empty()) {
      continue;  // anything before the first tty
    } else if (item.rfind("N: ", 0) == 0) {
      ttys_.back().devNode = "/dev/" + item.substr(3);
    } else if (item.rfind("S: ", 0) == 0) {
      ttys_.back().links.push_back("/dev/" + item.substr(3));
    } else if (item.rfind("looking at device ", 0) == 0) {
      device = &ttys_.back().tty;
      device->devPath = LookedAt(item);
    } else if (item.rfind("looking at parent device ", 0) == 0) {
      // Growing parents can move the earlier ones, but device is set to the new one at once.
      // Parents keep the order of the printout.
      device = &ttys_.back().parents.emplace_back();
      device->devPath = LookedAt(item);
    } else if (device && item.find("==\"") != std::string::npos) {
      TakeKey(item, *device);
    }
  }
}

std::string ReadRecordings(const std::string& folder) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() == ".txt") files.push_back(entry.path());
  }
  // Directory order is unspecified, so sorting gives the same sequence of ttys on each machine.
  std::sort(files.begin(), files.end());
  std::string text;
  for (const auto& file : files) {
    std::ifstream in(file);
    // Files are joined with nothing between them, so each must end in a line break or the next
    // file's first "P: " line would be lost.
    text.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return text;
}

}  // namespace vorn::testing_support
