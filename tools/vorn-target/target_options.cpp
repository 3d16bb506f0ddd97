#include "vorn-target/target_options.h"

#include "common/cli_numbers.h"
#include "common/command_options.h"

namespace vorn::tools {

const char* const kTargetUsage =
    "Usage: vorn-target [options] --size N\n"
    "A simulated target: asks a host on a serial line for a file, block by block, as a\n"
    "target device does, and reports what it got.\n"
    "\n"
    "  --device PATH            talk over this serial device\n"
    "  --pty-link PATH          make a pseudo-terminal pair and link PATH to the host's\n"
    "                           side, for a host to open as its serial device\n"
    "  --size N                 the file's size in bytes (default: the size of --expect)\n"
    "  --block N                bytes asked for in each request, 1 to 65535 (default 4096)\n"
    "  --probe-until-answered   probe every 200 ms until the host replies (the default\n"
    "                           with --pty-link): a host that answers only while a\n"
    "                           download runs, as the application does, needs it\n"
    "  --probe-once             one probe, which must be answered within --timeout; the\n"
    "                           default with --device\n"
    "  --out FILE               write the file's bytes received to FILE\n"
    "  --expect FILE            check every byte received against FILE, the 0xFF filler\n"
    "                           past its end included\n"
    "  --json                   print the result as one line of JSON\n"
    "  --timeout SECS           wait this long for each reply, at most 604800 (default 10)\n"
    "  --speed N                bits per second on --device (default 115200)\n"
    "  --help, --version\n"
    "\n"
    "Exit status: 0 every byte received (and as expected), 1 bad usage, 2 the line could not\n"
    "be opened, 3 a file could not be read or written, 4 the line failed (no reply, hang-up,\n"
    "bad reply), 5 bytes differ from --expect, 130 interrupted.\n";

const char* const kTargetUsageHint =
    "Usage: vorn-target [options] --size N (try vorn-target --help)";

namespace {

enum class Probing { kDefault, kOnce, kUntilAnswered };

// The command line as it is read: the probing asked for is settled once all is read.
struct TargetReading {
  TargetInvocation parsed;
  Probing probing = Probing::kDefault;
};

using Option = CommandOption<TargetReading>;

bool Text(std::string& field, const std::string& value) {
  field = value;
  return !value.empty();
}

Option Flag(const char* name, char shortName, void (*set)(TargetReading&)) {
  return {{name, shortName, false}, [set](TargetReading& r, const std::string&) {
            set(r);
            return true;
          }};
}

const std::vector<Option>& Options() {
  static const std::vector<Option> options = {
      Flag("help", 'h', [](TargetReading& r) { r.parsed.command = TargetCommand::kHelp; }),
      Flag("version", 0, [](TargetReading& r) { r.parsed.command = TargetCommand::kVersion; }),
      Flag("probe-until-answered", 0,
           [](TargetReading& r) { r.probing = Probing::kUntilAnswered; }),
      Flag("probe-once", 0, [](TargetReading& r) { r.probing = Probing::kOnce; }),
      Flag("json", 0, [](TargetReading& r) { r.parsed.options.json = true; }),
      {{"device", 0, true},
       [](TargetReading& r, const std::string& v) { return Text(r.parsed.options.device, v); }},
      {{"pty-link", 0, true},
       [](TargetReading& r, const std::string& v) { return Text(r.parsed.options.ptyLink, v); }},
      {{"out", 0, true},
       [](TargetReading& r, const std::string& v) { return Text(r.parsed.options.out, v); }},
      {{"expect", 0, true},
       [](TargetReading& r, const std::string& v) { return Text(r.parsed.options.expect, v); }},
      {{"size", 0, true},
       [](TargetReading& r, const std::string& v) {
         auto size = ParseUnsigned(v, 0xFFFFFFFF);
         if (size) r.parsed.options.size = static_cast<std::uint32_t>(*size);
         return size.has_value();
       }},
      {{"block", 0, true},
       [](TargetReading& r, const std::string& v) {
         auto block = ParseUnsigned(v, 65535);
         if (!block || *block == 0) return false;
         r.parsed.options.block = static_cast<std::uint16_t>(*block);
         return true;
       }},
      {{"timeout", 0, true},
       [](TargetReading& r, const std::string& v) {
         auto seconds = ParseSeconds(v, kMaxOptionSeconds);
         if (!seconds || *seconds <= 0) return false;
         r.parsed.options.timeout = *seconds;
         return true;
       }},
      {{"speed", 0, true},
       [](TargetReading& r, const std::string& v) {
         auto speed = ParseUnsigned(v, 0x7FFFFFFF);
         if (!speed || *speed == 0) return false;
         r.parsed.options.speed = static_cast<std::uint32_t>(*speed);
         return true;
       }},
  };
  return options;
}

TargetInvocation Bad(std::string error) {
  TargetInvocation parsed;
  parsed.error = std::move(error);
  return parsed;
}

}  // namespace

TargetInvocation ParseTargetArgs(const std::vector<std::string>& args) {
  TargetReading reading;
  reading.parsed.command = TargetCommand::kRun;
  std::vector<std::string> operands;
  std::string error = ReadOptions(Options(), args, reading, operands);
  if (!error.empty()) return Bad(error);
  if (!operands.empty()) return Bad("unexpected argument " + operands[0]);
  TargetInvocation& parsed = reading.parsed;
  TargetOptions& o = parsed.options;
  if (parsed.command != TargetCommand::kRun) return parsed;
  if (o.device.empty() == o.ptyLink.empty()) return Bad("give either --device or --pty-link");
  if (!o.size && o.expect.empty()) return Bad("give --size or --expect");
  // A host on a link made here starts after the target, often the application, which drops
  // what comes while no download runs: a single probe would be lost.
  o.probeUntilAnswered = reading.probing == Probing::kDefault
                             ? !o.ptyLink.empty()
                             : reading.probing == Probing::kUntilAnswered;
  return parsed;
}

}  // namespace vorn::tools
