// vorn-serve's command line.
#include "vorn-serve/serve_options.h"

#include <map>

#include "common/cli_text.h"
#include "common/command_options.h"
#include "os/tools_os.h"
#include "vorn-serve/device_entry.h"

namespace vorn::tools {

// Turns vorn-serve's arguments into one ServeInvocation and holds the help text that describes
// them. A single table pairs the spelling of an option with a setter that checks the value and
// writes it into the invocation it is handed. ParseServeArgs runs that table over the command line
// and then checks what no single setter can see, such as a missing file or --json without --list.
// SetDeviceKey runs the same setters on a scratch invocation, so a port's own KEY=VALUE takes
// exactly the values of the matching option. Errors come back as text in the invocation or as
// false; nothing is printed here.
std::string ServeUsage() {
  // The first piece is made a std::string so that each + joins text: two string literals or char
  // pointers cannot be added.
  return std::string(
             "Usage: vorn-serve [options] FILE\n"
             "Serves FILE to one target on a serial line and exits when the target ends the\n"
             "download; given several ports, serves every one at once from one copy of FILE in\n"
             "memory.\n"
             "\n") +
         kServeDeviceHelp +
         "  --device-list FILE    more ports, one a line: DEVICE [KEY=VALUE ...], the keys\n"
         "                        of --device; blank lines and lines starting with # are\n"
         "                        skipped\n"
         "  --station             serve board after board on every port until interrupted:\n"
         "                        after a target's end the port stays open for the next\n"
         "                        one, and a device that goes away is waited for (as with\n"
         "                        --wait); Ctrl+C ends it with the downloads ok and failed\n"
         "                        of each port. A download its target ends before asking\n"
         "                        for any block is counted as empty, not as a board\n"
         "  -b, --speed N         bits per second, up to 2147483647 (default 115200)\n"
         "  --data-bits N         5 to 8 (default 8)\n"
         "  --parity P            none, odd, even, mark or space (default none)\n"
         "  --stop-bits S         1, 1.5 or 2 (default 1); 1.5 only with 5 data bits, 2\n"
         "                        only with 6 to 8\n"
         "  --flow F              none, xonxoff, rts or xonrts (default none)\n"
         "  --config FILE         take the line settings and port from FILE (a\n"
         "                        config.ini); without it ./config.ini is used when it\n"
         "                        exists\n"
         "  --idle-timeout SECS   give up when the target has been silent that long, from\n"
         "                        0.001 (1 ms) to 604800 (a week); without it serving\n"
         "                        waits for ever.\n"
         "                        A station gives up only on a download under way, and\n"
         "                        goes on\n"
         "  --no-low-latency      leave the driver's latency as it is; by default its\n"
         "                        low-latency mode is asked for (FTDI adapters: 1 ms\n"
         "                        instead of 16 ms) and the old setting given back at the\n"
         "                        end\n" +
         kServeWaitHelp +
         "  --log FILE            append a JSON line to FILE for every event: the port\n"
         "                        opened, a download started, ended or failed, with the\n"
         "                        file's SHA-256 and how much of it was served; no port\n"
         "                        waits for it: records it cannot take (a full disk, a\n"
         "                        pipe nobody reads) are counted as lost\n"
         "  --require-complete    a download the target ends before every byte of the file\n"
         "                        was served fails (exit status 6)\n"
         "  --image               the file must be an image made by vorn-image for the\n"
         "                        target's loader: its header and CRC-32 are checked\n"
         "                        before serving, and a file that fails is not served\n"
         "                        (exit status 3)\n" +
         kServeListHelp +
         "  --json                with --list: the same as JSON\n"
         "  -q, --quiet           no progress line and no summary\n"
         "  -v, --verbose         also say where the settings came from and what was set\n"
         "                        on the device\n"
         "  -h, --help            print this help and exit\n"
         "  -V, --version         print the version and exit\n"
         "\n"
         "Warnings repeated within a second are printed once with their count; names on\n"
         "standard error show control characters and bytes that are not UTF-8 escaped.\n"
         "\n"
         "Exit status: 0 ended by the target, 1 bad usage, impossible line settings, an\n"
         "unusable settings file or a log that cannot be opened, 2 device could not be\n"
         "opened or configured, 3 file could not be read, is too large, kept changing\n"
         "while it was read or (--image) is no sound image, 4 device hung up before the\n"
         "end, 5 idle time-out, 6 ended before the whole file was served\n"
         "(--require-complete), 7 all went well but log records were lost (the summary\n"
         "says how many), 128+n ended by signal n (130 Ctrl+C, SIGINT; 143 SIGTERM; 129\n"
         "SIGHUP). With several ports: 0 when every port was ended by its target, else\n"
         "the most serious of theirs, the signal's, 2, 4, 5, 6, 7 in that order; the\n"
         "summary names each port's. A station exits 0 when no download failed, else with\n"
         "the most serious failure's status (a download cut short by Ctrl+C: 130). More\n"
         "ports than the open-file limit allows (ulimit -n: the soft limit is raised up to\n"
         "the hard one) are refused with status 1.\n";
}

// A const at namespace scope is private to its source file by default; the extern declaration in
// the header is what lets other files link to this one.
const char* const kServeUsageHint = "Usage: vorn-serve [options] FILE (try vorn-serve --help)";

namespace {

using Option = CommandOption<ServeInvocation>;

// Exact, case-sensitive lookup that stores the mapped text, not the text typed. On an unknown
// value field keeps what it had, and the false becomes the setter's own answer.
bool Choose(const std::map<std::string, std::string>& choices, const std::string& value,
            std::optional<std::string>& field) {
  auto it = choices.find(value);
  if (it == choices.end()) return false;
  field = it->second;
  return true;
}

// What each option sets; a value option's setter says whether the value was good.
const std::vector<Option>& Options() {
  // Built once, on the first call, and shared afterwards. The setters capture nothing and write
  // only to the invocation passed in, which is what lets SetDeviceKey aim them at a scratch one. A
  // spelling is the long name, the short letter (0 for none) and whether a value follows. A setter
  // that returns false may leave a fuller message in p.error, which ParseServeArgs prefers to the
  // general one.
  static const std::vector<Option> options = {
      {{"help", 'h', false},
       [](ServeInvocation& p, const std::string&) {
         p.command = ServeCommand::kHelp;
         return true;
       }},
      {{"version", 'V', false},
       [](ServeInvocation& p, const std::string&) {
         p.command = ServeCommand::kVersion;
         return true;
       }},
      {{"list", 0, false},
       [](ServeInvocation& p, const std::string&) {
         // Takes over only from kServe, so --help and --version win over --list in either order:
         // "--help --list" and "--list --help" both end as kHelp.
         if (p.command == ServeCommand::kServe) p.command = ServeCommand::kList;
         return true;
       }},
      {{"quiet", 'q', false},
       [](ServeInvocation& p, const std::string&) {
         p.options.quiet = true;
         return true;
       }},
      {{"verbose", 'v', false},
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
         // The one flag that clears a setting: lowLatency starts out true.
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
      {{"image", 0, false},
       [](ServeInvocation& p, const std::string&) {
         p.options.image = true;
         return true;
       }},
      {{"log", 0, true},
       [](ServeInvocation& p, const std::string& v) {
         // Stored before the check, which does no harm: a false ends in Bad, whose fresh
         // invocation carries none of the options read so far.
         p.options.log = v;
         return !v.empty();
       }},
      {{"device", 'd', true},
       [](ServeInvocation& p, const std::string& v) {
         Result<DeviceEntry> entry = ParseDeviceEntry(v);
         if (!entry) {
           // Says which part of the entry was wrong; a bare false would lose the reason that
           // ParseDeviceEntry gives.
           p.error = "bad value for --device: " + QuotedValue(v) + " (" + entry.Why().Text() + ")";
           return false;
         }
         // Only the first --device lands in device, while devices collects each one in order. The
         // name is copied before the next line moves the entry away.
         if (!p.options.device) p.options.device = entry->device;
         p.options.devices.push_back(std::move(entry).Value());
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
      {{"speed", 'b', true},
       [](ServeInvocation& p, const std::string& v) {
         // The limit of 2147483647 also makes later casts lossless: the speed fits the uint32 here
         // and the signed m_BaudRate that ResolveServePort fills. Zero is within that limit, so it
         // is refused separately.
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
         // The left side is what the user types, the right side the text that goes into
         // m_ParityText: "even" is stored as "Even", while "Even" on the command line is refused.
         return Choose({{"none", "None"},
                        {"odd", "Odd"},
                        {"even", "Even"},
                        {"mark", "Mark"},
                        {"space", "Space"}},
                       v, p.options.parity);
       }},
      {{"stop-bits", 0, true},
       [](ServeInvocation& p, const std::string& v) {
         // Whether the stop bits suit the data bits is not asked here, as the data bits may come
         // from a later option, a device's own keys or the settings file. ResolveServePort checks
         // the pair once both are known.
         return Choose({{"1", "1"}, {"1.5", "1.5"}, {"2", "2"}}, v, p.options.stopBits);
       }},
      {{"flow", 0, true},
       [](ServeInvocation& p, const std::string& v) {
         // Flow is kept as a number, so Choose, which stores text, does not fit. "none" stores 0,
         // which differs from leaving the option out: the optional then has a value and replaces
         // the flow control of a settings file.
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
         // Zero and negative times fail with the general message. A positive time under the
         // minimum, such as 0.0004, goes on to the next test and gets a message naming the
         // shortest one allowed.
         if (!seconds || *seconds <= 0) return false;
         // Times count in whole milliseconds: less would round to none and fail at once.
         if (*seconds < kMinOptionSeconds) {
           p.error = "bad value for --idle-timeout: " + QuotedValue(v) +
                     " (less than 1 ms; the shortest is 0.001)";
           return false;
         }
         p.options.idleTimeout = *seconds;
         return true;
       }},
  };
  return options;
}

// The command stays at its default, kBadUsage, and the options at theirs, so nothing half parsed
// reaches the caller.
ServeInvocation Bad(std::string error) {
  ServeInvocation parsed;
  parsed.error = std::move(error);
  return parsed;
}

}  // namespace

// The options a device's KEY=VALUE may set.
bool IsLineKey(const std::string& key) {
  // These names must match long names in Options(). A new key also needs a field in DeviceEntry
  // and a line in TakeLineSettings; without that line SetDeviceKey would return true and change
  // nothing.
  return key == "speed" || key == "data-bits" || key == "parity" || key == "stop-bits" ||
         key == "flow";
}

// For "speed" and "9600" the --speed setter fills scratch.options.speed, and TakeLineSettings
// copies that one field, the others being unset. On false the entry is unchanged; a key given
// again replaces its earlier value.
bool SetDeviceKey(const std::string& key, const std::string& value, DeviceEntry& entry) {
  // Keeps out names that are in the table but are no line setting, such as "log" or "device".
  if (!IsLineKey(key)) return false;
  for (const Option& option : Options()) {
    if (key != option.spelling.name) continue;
    ServeInvocation scratch;
    if (!option.apply(scratch, value)) return false;
    TakeLineSettings(entry, scratch.options);
    return true;
  }
  // Reached only if a key that IsLineKey accepts has no option in the table.
  return false;
}

ServeInvocation ParseServeArgs(const std::vector<std::string>& args) {
  ServeInvocation parsed;
  // Must come before ReadOptions: the default is kBadUsage, and the --list setter acts only when
  // it finds kServe.
  parsed.command = ServeCommand::kServe;
  std::vector<std::string> files;
  const Status read = ReadOptions(Options(), args, parsed, files);
  // A setter's own message is more exact than the general one, so it goes first.
  if (!read) return Bad(parsed.error.empty() ? read.Why().Text() : parsed.error);
  // Listing, help and version need no file, so they leave before the file checks, and --json is
  // accepted with them.
  if (parsed.command != ServeCommand::kServe) return parsed;
  if (parsed.options.json) return Bad("--json goes with --list");
  if (files.empty()) return Bad("no file given");
  // files[1] is the first name too many, the one the user most likely did not mean as a file.
  if (files.size() > 1) return Bad("one file at a time (got " + files[1] + " as well)");
  parsed.options.file = files[0];
  return parsed;
}

}  // namespace vorn::tools
