// The ports of a rack, from the command line and a device list.
#include "vorn-serve/device_entry.h"

#include <sstream>

#include "common/command_options.h"
#include "os/os.h"
#include "os/tools_os.h"

namespace vorn::tools {

namespace {

// Turns device text into DeviceEntry values, from a command-line argument or from a list with one
// device a line. Both forms cut their text into a device and KEY=VALUE pairs, at commas or at
// white space, and hand each pair to SetPair, which keeps the rule that a key is given once.
// ReadDeviceList opens the file and passes its stream to ParseDeviceList, then puts the path
// before any parse error. Entries are appended as lines are read, so a failure leaves those of
// earlier lines in the caller's vector.
const char* const kKeys[] = {"speed=", "data-bits=", "parity=", "stop-bits=", "flow="};

// Whether text at `at` starts a KEY= of a line setting.
bool KeyAt(const std::string& text, std::size_t at) {
  for (const char* key : kKeys) {
    // at may equal text.size(), after a trailing comma: compare allows that position and finds no
    // match.
    if (text.compare(at, std::char_traits<char>::length(key), key) == 0) return true;
  }
  return false;
}

bool Given(const DeviceEntry& entry, const std::string& key) {
  if (key == "speed") return entry.speed.has_value();
  if (key == "data-bits") return entry.dataBits.has_value();
  if (key == "parity") return entry.parity.has_value();
  if (key == "stop-bits") return entry.stopBits.has_value();
  // An unknown key counts as not given, so SetPair goes on to report it as a bad setting.
  return key == "flow" && entry.flow.has_value();
}

// KEY=VALUE onto entry; else why, after prefix: "bad speed: 'fast'", "bad setting
// 'baud=9600'", "speed given twice".
Status SetPair(const std::string& pair, DeviceEntry& entry, const std::string& prefix = "") {
  const std::size_t equals = pair.find('=');
  const std::string key = pair.substr(0, equals);
  // Tested before SetDeviceKey, so that a repeated key is an error instead of a second value for
  // the same setting.
  if (equals != std::string::npos && Given(entry, key)) {
    return Error(Failure::kInput, prefix + key + " given twice");
  }
  if (equals != std::string::npos && SetDeviceKey(key, pair.substr(equals + 1), entry)) {
    return {};
  }
  // Without '=' key is the whole pair, so the test for equals keeps a bare "speed" a bad setting
  // and not a bad speed.
  return Error(Failure::kInput,
               prefix + (equals != std::string::npos && IsLineKey(key)
                             ? "bad " + key + ": " + QuotedValue(pair.substr(equals + 1))
                             : "bad setting " + QuotedValue(pair)));
}

// '\r' is among the blanks, so a list with CRLF line ends leaves no stray character on its last
// word.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// The words of a line apart by white space.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  for (std::size_t at = 0; at < line.size();) {
    while (at < line.size() && IsBlank(line[at])) ++at;
    std::size_t end = at;
    while (end < line.size() && !IsBlank(line[end])) ++end;
    // end equals at only when nothing but blanks was left, which adds no empty word.
    if (end > at) words.push_back(line.substr(at, end - at));
    at = end;
  }
  return words;
}

// One line of a list, at most kMaxDeviceListLine bytes kept; false at the end. too long
// says the line went past that.
bool NextLine(std::istream& in, std::string& line, bool& tooLong) {
  line.clear();
  tooLong = false;
  int c = 0;
  while ((c = in.get()) != std::char_traits<char>::eof() && c != '\n') {
    // A line of exactly kMaxDeviceListLine bytes passes; the next byte marks it too long.
    if (line.size() == kMaxDeviceListLine) {
      tooLong = true;
      continue;  // the rest of it is read, never kept
    }
    line += static_cast<char>(c);
  }
  // A last line without a newline still counts, and so does an empty line that has one.
  return c != std::char_traits<char>::eof() || !line.empty() || tooLong;
}

}  // namespace

Result<DeviceEntry> ParseDeviceEntry(const std::string& text) {
  std::vector<std::size_t> splits;
  // Collects the commas that end a part. In "/dev/a,b,speed=9600,parity=even" the comma at 6 is
  // passed over and splits becomes 8, 19 and the size 31: device "/dev/a,b", then two pairs. An
  // unknown key does not split, so "COM1,baud=9600" is all device name.
  for (std::size_t at = text.find(','); at != std::string::npos; at = text.find(',', at + 1)) {
    if (KeyAt(text, at + 1)) splits.push_back(at);
  }
  // The end of the text closes the last part, so splits is never empty and front() is valid even
  // without settings.
  splits.push_back(text.size());
  DeviceEntry entry;
  entry.device = text.substr(0, splits.front());
  for (std::size_t i = 0; i + 1 < splits.size(); ++i) {
    const std::size_t from = splits[i] + 1;
    if (Status set = SetPair(text.substr(from, splits[i + 1] - from), entry); !set) {
      return set.Why();
    }
  }
  if (entry.device.empty()) return Error(Failure::kInput, "no device");
  return entry;
}

Status ParseDeviceList(std::istream& in, std::vector<DeviceEntry>& entries, std::size_t limit) {
  std::string line;
  bool tooLong = false;
  for (std::size_t number = 1; NextLine(in, line, tooLong); ++number) {
    const std::string at = "line " + std::to_string(number) + ": ";
    // The mark has to go before the words are cut, or it would become part of the first device or
    // hide a leading '#'.
    if (number == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
    // This and the NUL test come before comments are skipped, so they apply to comment lines too.
    if (tooLong) {
      return Error(Failure::kInput,
                   at + "longer than " + std::to_string(kMaxDeviceListLine) + " bytes");
    }
    if (line.find('\0') != std::string::npos) return Error(Failure::kInput, at + "a NUL byte");
    const std::vector<std::string> words = Words(line);
    if (words.empty() || words[0][0] == '#') continue;
    // Tested only on a line that names a device, so blank lines and comments after the last
    // allowed port do no harm.
    if (entries.size() >= limit) {
      return Error(Failure::kInput, at + "more than " + std::to_string(limit) + " ports");
    }
    DeviceEntry entry;
    entry.device = words[0];
    for (std::size_t i = 1; i < words.size(); ++i) {
      if (Status set = SetPair(words[i], entry, at); !set) return set;
    }
    entries.push_back(std::move(entry));
  }
  return {};
}

Status ParseDeviceList(const std::string& text, std::vector<DeviceEntry>& entries,
                       std::size_t limit) {
  std::istringstream in(text);
  return ParseDeviceList(in, entries, limit);
}

Status ReadDeviceList(const std::string& path, std::vector<DeviceEntry>& entries,
                      std::size_t limit) {
  Result<std::unique_ptr<std::istream>> in = OpenDeviceListFile(path);
  if (!in) {
    std::string why = in.Why().Text();
    int number = in.System();
    if (why.empty()) {
      platform::RegularFile probe;  // only to learn the system's reason
      const Status opened = probe.Open(path);
      // If the probe opens the file there is no system error to quote, so the text comes from
      // NotRegularReason and number stays as it was.
      why = opened ? platform::NotRegularReason(platform::FileKind::kRegular) : opened.Why().Text();
      if (!opened) number = opened.System();
    }
    return Error(in.What(), number, "cannot read the device list " + path + ": " + why);
  }
  if (Status parsed = ParseDeviceList(*in.Value(), entries, limit); !parsed) {
    return Error(parsed.What(), "the device list " + path + ", " + parsed.Why().Text());
  }
  return {};
}

}  // namespace vorn::tools
