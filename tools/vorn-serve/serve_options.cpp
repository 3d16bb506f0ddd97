#include "vorn-serve/serve_options.h"

#include <map>

#include "common/cli_numbers.h"
#include "common/command_options.h"
#include "vorn-serve/device_entry.h"

namespace vorn::tools {

std::string ServeUsage() {
  return std::string(
             "Usage: vorn-serve [options] FILE\n"
             "Serves FILE to one target on a serial line and exits when the target ends the "
             "download;\n"
             "given several ports, serves every one at once from one copy of FILE in memory.\n"
             "\n") +
         kServeDeviceHelp +
         "  --device-list FILE    more ports, one a line: DEVICE [KEY=VALUE ...], the keys of\n"
         "                        --device; blank lines and lines starting with # are skipped\n"
         "  --station             serve board after board on every port until interrupted: after\n"
         "                        a target's end the port stays open for the next one, and a\n"
         "                        device that goes away is waited for (as with --wait); Ctrl+C\n"
         "                        ends it with the downloads ok and failed of each port\n"
         "  --speed N             bits per second, up to 2147483647 (default 115200)\n"
         "  --data-bits N         4 to 8 (default 8)\n"
         "  --parity P            none, odd, even, mark or space (default none)\n"
         "  --stop-bits S         1, 1.5 or 2 (default 1)\n"
         "  --flow F              none, xonxoff, rts or xonrts (default none)\n"
         "  --config FILE         take the line settings and port from FILE (a config.ini);\n"
         "                        without it ./config.ini is used when it exists\n"
         "  --idle-timeout SECS   give up when the target has been silent that long, at most\n"
         "                        604800 (a week); without it serving waits for ever. A station\n"
         "                        gives up only on a download under way, and goes on\n"
         "  --no-low-latency      leave the driver's latency as it is; by default its\n"
         "                        low-latency mode is asked for (FTDI adapters: 1 ms instead of\n"
         "                        16 ms) and the old setting given back at the end\n" +
         kServeWaitHelp +
         "  --log FILE            append a JSON line to FILE for every event: the port opened,\n"
         "                        a download started, ended or failed, with the file's SHA-256\n"
         "                        and how much of it was served\n"
         "  --require-complete    a download the target ends before every byte of the file\n"
         "                        was served fails (exit status 6)\n" +
         kServeListHelp +
         "  --json                with --list: the same as JSON\n"
         "  --quiet               no progress line and no summary\n"
         "  --verbose             also say what was set on the device\n"
         "  --help, --version\n"
         "\n"
         "Exit status: 0 ended by the target, 1 bad usage, an unusable settings file or a log\n"
         "that cannot be opened, 2 device could not be opened or configured, 3 file could not\n"
         "be read or is too large, 4 device hung up before the end, 5 idle time-out, 6 ended\n"
         "before the whole file was served (--require-complete), 130 interrupted. With several\n"
         "ports: 0 when every port was ended by its target, else the most serious of theirs,\n"
         "130, 2, 4, 5, 6 in that order; the summary names each port's. A station exits 0 when\n"
         "no download failed, else with the most serious failure's status (a download cut\n"
         "short by Ctrl+C: 130).\n";
}

const char* const kServeUsageHint = "Usage: vorn-serve [options] FILE (try vorn-serve --help)";

namespace {

using Option = CommandOption<ServeInvocation>;

bool Choose(const std::map<std::string, std::string>& choices, const std::string& value,
            std::optional<std::string>& field) {
  auto it = choices.find(value);
  if (it == choices.end()) return false;
  field = it->second;
  return true;
}

// What each option sets; a value option's setter says whether the value was good.
const std::vector<Option>& Options() {
  static const std::vector<Option> options = {
      {{"help", 'h', false},
       [](ServeInvocation& p, const std::string&) {
         p.command = ServeCommand::kHelp;
         return true;
       }},
      {{"version", 0, false},
       [](ServeInvocation& p, const std::string&) {
         p.command = ServeCommand::kVersion;
         return true;
       }},
      {{"list", 0, false},
       [](ServeInvocation& p, const std::string&) {
         if (p.command == ServeCommand::kServe) p.command = ServeCommand::kList;
         return true;
       }},
      {{"quiet", 'q', false},
       [](ServeInvocation& p, const std::string&) {
         p.options.quiet = true;
         return true;
       }},
      {{"verbose", 0, false},
       [](ServeInvocation& p, const std::string&) {
         p.options.verbose = true;
         return true;
       }},
      {{"json", 0, false},
       [](ServeInvocation& p, const std::string&) {
         p.options.json = true;
         return true;
       }},
      {{"no-low-latency", 0, false},
       [](ServeInvocation& p, const std::string&) {
         p.options.lowLatency = false;
         return true;
       }},
      {{"wait", 0, false},
       [](ServeInvocation& p, const std::string&) {
         p.options.wait = true;
         return true;
       }},
      {{"require-complete", 0, false},
       [](ServeInvocation& p, const std::string&) {
         p.options.requireComplete = true;
         return true;
       }},
      {{"log", 0, true},
       [](ServeInvocation& p, const std::string& v) {
         p.options.log = v;
         return !v.empty();
       }},
      {{"device", 0, true},
       [](ServeInvocation& p, const std::string& v) {
         DeviceEntry entry;
         std::string why;
         if (!ParseDeviceEntry(v, entry, why)) {
           p.error = "bad value for --device: " + QuotedValue(v) + " (" + why + ")";
           return false;
         }
         if (!p.options.device) p.options.device = entry.device;
         p.options.devices.push_back(std::move(entry));
         return true;
       }},
      {{"device-list", 0, true},
       [](ServeInvocation& p, const std::string& v) {
         p.options.deviceList = v;
         return !v.empty();
       }},
      {{"station", 0, false},
       [](ServeInvocation& p, const std::string&) {
         p.options.station = true;
         return true;
       }},
      {{"speed", 0, true},
       [](ServeInvocation& p, const std::string& v) {
         auto speed = ParseUnsigned(v, kMaxServeSpeed);
         if (!speed || *speed == 0) return false;
         p.options.speed = static_cast<std::uint32_t>(*speed);
         return true;
       }},
      {{"data-bits", 0, true},
       [](ServeInvocation& p, const std::string& v) {
         return Choose({{"4", "4"}, {"5", "5"}, {"6", "6"}, {"7", "7"}, {"8", "8"}}, v,
                       p.options.dataBits);
       }},
      {{"parity", 0, true},
       [](ServeInvocation& p, const std::string& v) {
         return Choose({{"none", "None"},
                        {"odd", "Odd"},
                        {"even", "Even"},
                        {"mark", "Mark"},
                        {"space", "Space"}},
                       v, p.options.parity);
       }},
      {{"stop-bits", 0, true},
       [](ServeInvocation& p, const std::string& v) {
         return Choose({{"1", "1"}, {"1.5", "1.5"}, {"2", "2"}}, v, p.options.stopBits);
       }},
      {{"flow", 0, true},
       [](ServeInvocation& p, const std::string& v) {
         static const std::map<std::string, std::int32_t> flows = {
             {"none", 0}, {"xonxoff", 1}, {"rts", 2}, {"xonrts", 3}};
         auto it = flows.find(v);
         if (it == flows.end()) return false;
         p.options.flow = it->second;
         return true;
       }},
      {{"config", 0, true},
       [](ServeInvocation& p, const std::string& v) {
         p.options.config = v;
         return !v.empty();
       }},
      {{"idle-timeout", 0, true},
       [](ServeInvocation& p, const std::string& v) {
         auto seconds = ParseSeconds(v, kMaxOptionSeconds);
         if (!seconds || *seconds <= 0) return false;
         p.options.idleTimeout = *seconds;
         return true;
       }},
  };
  return options;
}

// The options a device's KEY=VALUE may set.
bool IsLineKey(const std::string& key) {
  return key == "speed" || key == "data-bits" || key == "parity" || key == "stop-bits" ||
         key == "flow";
}

ServeInvocation Bad(std::string error) {
  ServeInvocation parsed;
  parsed.error = std::move(error);
  return parsed;
}

}  // namespace

bool SetDeviceKey(const std::string& key, const std::string& value, DeviceEntry& entry) {
  if (!IsLineKey(key)) return false;
  for (const Option& option : Options()) {
    if (key != option.spelling.name) continue;
    ServeInvocation scratch;
    if (!option.apply(scratch, value)) return false;
    TakeLineSettings(entry, scratch.options);
    return true;
  }
  return false;
}

ServeInvocation ParseServeArgs(const std::vector<std::string>& args) {
  ServeInvocation parsed;
  parsed.command = ServeCommand::kServe;
  std::vector<std::string> files;
  std::string error = ReadOptions(Options(), args, parsed, files);
  if (!error.empty()) return Bad(parsed.error.empty() ? error : parsed.error);
  if (parsed.command != ServeCommand::kServe) return parsed;
  if (parsed.options.json) return Bad("--json goes with --list");
  if (files.empty()) return Bad("no file given");
  if (files.size() > 1) return Bad("one file at a time (got " + files[1] + " as well)");
  parsed.options.file = files[0];
  return parsed;
}

}  // namespace vorn::tools
