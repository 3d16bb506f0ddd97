/*
 * Turns the argument list into a TargetCommandLine: either options to run with, a request for help
 * or the version, or an error text. Flags are handled in the loop, and options with a value go
 * through a table of setters that check the range and store the result. Rules that depend on more
 * than one option are applied after the loop, so the order of arguments does not matter to them.
 */
#include "target/target_options.h"

#include <functional>
#include <map>

#include "common/cli_numbers.h"
#include "common/value_options.h"

namespace vorn::tools {

// The limits and defaults are written out in this text, not taken from the setters or
// TargetOptions, so a change there has to be made here too.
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

using Setter = ValueSetter<TargetOptions>;

// An empty value is refused because the checks after parsing read an empty string as "option not
// given".
bool Text(std::string& field, const std::string& value) {
  field = value;
  return !value.empty();
}

// Built on the first call and kept until exit. A setter returns false to refuse its value.
const ValueOptionTable<TargetOptions>& ValueOptions() {
  static const ValueOptionTable<TargetOptions> options = {
      {"--device", [](TargetOptions& o, const std::string& v) { return Text(o.device, v); }},
      {"--pty-link", [](TargetOptions& o, const std::string& v) { return Text(o.ptyLink, v); }},
      {"--out", [](TargetOptions& o, const std::string& v) { return Text(o.out, v); }},
      {"--expect", [](TargetOptions& o, const std::string& v) { return Text(o.expect, v); }},
      {"--size",
       [](TargetOptions& o, const std::string& v) {
         // Zero passes, and size is an optional, so a given 0 stays distinct from no --size at
         // all.
         auto size = ParseUnsigned(v, 0xFFFFFFFF);
         if (size) o.size = static_cast<std::uint32_t>(*size);
         return size.has_value();
       }},
      {"--block",
       [](TargetOptions& o, const std::string& v) {
         // 65535 is the most a uint16_t holds: without that limit the cast below would turn 65536
         // into 0.
         auto block = ParseUnsigned(v, 65535);
         if (!block || *block == 0) return false;
         o.block = static_cast<std::uint16_t>(*block);
         return true;
       }},
      {"--timeout",
       [](TargetOptions& o, const std::string& v) {
         auto seconds = ParseSeconds(v, kMaxOptionSeconds);
         if (!seconds || *seconds <= 0) return false;
         o.timeout = *seconds;
         return true;
       }},
      {"--speed",
       [](TargetOptions& o, const std::string& v) {
         auto speed = ParseUnsigned(v, 0x7FFFFFFF);
         if (!speed || *speed == 0) return false;
         o.speed = static_cast<std::uint32_t>(*speed);
         return true;
       }},
  };
  return options;
}

// Starts from a fresh result, so options read before the error are dropped.
TargetCommandLine Bad(std::string error) {
  TargetCommandLine line;
  line.error = std::move(error);
  return line;
}

}  // namespace

TargetCommandLine ParseTargetArgs(const std::vector<std::string>& args) {
  TargetCommandLine line;
  line.command = TargetCommand::kRun;
  TargetOptions& o = line.options;
  // Three states, since the default depends on --pty-link, which may come after the probe options.
  // If both probe options are given, the last one wins.
  enum class Probing { kDefault, kOnce, kUntilAnswered } probing = Probing::kDefault;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      // The loop goes on, so a bad argument after --help still ends in an error, and a later
      // --version replaces this command.
      line.command = TargetCommand::kHelp;
    } else if (arg == "--version") {
      line.command = TargetCommand::kVersion;
    } else if (arg == "--probe-until-answered") {
      probing = Probing::kUntilAnswered;
    } else if (arg == "--probe-once") {
      probing = Probing::kOnce;
    } else if (arg == "--json") {
      o.json = true;
    } else if (arg.rfind("--", 0) != 0) {
      // Reached by anything without a leading --, such as a bare word, an empty argument or a
      // single-dash option other than -h.
      return Bad("unexpected argument " + arg);
    } else {
      std::string error = ApplyValueOption(ValueOptions(), args, i, o);
      if (!error.empty()) return Bad(error);
    }
  }
  // Leaves before the checks for required options, so that --help works alone.
  if (line.command != TargetCommand::kRun) return line;
  // The two tests are equal when both options are missing and when both are given; just one of
  // them passes.
  if (o.device.empty() == o.ptyLink.empty()) return Bad("give either --device or --pty-link");
  // With --expect alone, size stays unset here.
  if (!o.size && o.expect.empty()) return Bad("give --size or --expect");
  // A host on a link made here starts after the target, often the application, which drops
  // what comes while no download runs: a single probe would be lost.
  o.probeUntilAnswered =
      probing == Probing::kDefault ? !o.ptyLink.empty() : probing == Probing::kUntilAnswered;
  return line;
}

}  // namespace vorn::tools
