// vorn-target's command line.
#include "vorn-target/target_options.h"

#include <algorithm>
#include <chrono>

#include "common/cli_text.h"
#include "common/command_options.h"

namespace vorn::tools {

// Turns the program's arguments into a TargetInvocation for the caller to act on; no device or
// file is opened here. A table gives each option a setter that converts its text and stores it in
// a TargetReading, and ParseTargetArgs hands that table to ReadOptions. Rules that involve more
// than one option are checked only after everything has been read, so the order of --device,
// --boards and the like does not matter to them. A failure comes back as kBadUsage with one
// message. The help text is kept by hand: defaults live in TargetOptions and limits in the
// setters, so a change there needs one here too.
const char* const kTargetUsage =
    "Usage: vorn-target [options] --size N\n"
    "A simulated target: asks a host on a serial line for a file, block by block, as\n"
    "a target device does, and reports what it got.\n"
    "\n"
    "  -d, --device PATH        talk over this serial device\n"
    "  --pty-link PATH          make a pseudo-terminal pair and link PATH to the\n"
    "                           host's side, for a host to open as its serial device\n"
    "  --size N                 the file's size in bytes (default: the size of\n"
    "                           --expect)\n"
    "  --block N                bytes asked for in each request, 1 to 65535 (default\n"
    "                           4096)\n"
    "  --probe-until-answered   probe every 200 ms until the host replies (the\n"
    "                           default with --pty-link): a host that answers only\n"
    "                           while a download runs, as the application does, needs\n"
    "                           it\n"
    "  --probe-once             one probe, which must be answered within --timeout;\n"
    "                           the default with --device\n"
    "  --out FILE               write the file's bytes received to FILE\n"
    "  --expect FILE            check every byte received against FILE, the 0xFF\n"
    "                           filler past its end included\n"
    "  --json                   print the result as one line of JSON\n"
    "  --timeout SECS           wait this long for each reply, at most 604800\n"
    "                           (default 10)\n"
    "  --retries N              ask again, up to N more times, for a block whose\n"
    "                           reply did not come within --timeout or whose line\n"
    "                           hung up (a hung-up --device is opened again), as a\n"
    "                           loader does (default 0: the first failure ends)\n"
    "  -b, --speed N            bits per second on --device (default 115200)\n"
    "\n"
    "A line and its adapter, modelled (a pty alone moves bytes at once):\n"
    "  --pace SPEED             give every frame the wire time it takes at SPEED\n"
    "                           bit/s\n"
    "  --pace-format FORMAT     the character frame, such as 8N1, 7E1, 8N1.5, 8O2:\n"
    "                           data bits 5 to 8, parity N, E, O, M or S, stop bits\n"
    "                           1, 1.5 or 2 (default 8N1); a character is 1 start\n"
    "                           bit, the data bits, the parity bit and the stop bits\n"
    "  --request-latency MS     the adapter holds each request that long before the\n"
    "                           host sees it, as a USB adapter's latency timer does\n"
    "                           (default 0)\n"
    "  --reply-latency MS       each reply is complete at the target that much later\n"
    "                           (default 0); both take fractions, such as 0.5\n"
    "  A request is written to the line once its wire time and the request latency\n"
    "  have passed; a reply counts as received no earlier than its first byte's\n"
    "  arrival plus its wire time plus the reply latency. The turnarounds reported\n"
    "  are those a target on such a line would see. This is a model of a line and an\n"
    "  adapter, not a measurement.\n"
    "\n"
    "Many boards and faults on cue:\n"
    "  --boards N               N downloads in turn on the same line, each probing\n"
    "                           until answered, reading the whole file, checking it\n"
    "                           against --expect and ending; one result each (default\n"
    "                           1)\n"
    "  --board-gap MS           pause between two boards (default 200)\n"
    "  --replug-after K[,K...]  with --pty-link: after board K has ended, hang up and\n"
    "                           remove the link, wait --replug-gap, then make a new\n"
    "                           pty at the same link for the next board; K from 1 to\n"
    "                           N-1\n"
    "  --replug-gap MS          the time the line is gone (default 500)\n"
    "  --hang-up-at OFFSET      hang up the line, and end, once a block at or past\n"
    "                           OFFSET has been received\n"
    "  --skip OFFSET:LENGTH     never ask for these bytes of the file (may be\n"
    "                           repeated); the blocks next to them are cut short,\n"
    "                           --expect checks what was asked for, and --out gets\n"
    "                           0xFF in their place\n"
    "  -h, --help               print this help and exit\n"
    "  -V, --version            print the version and exit\n"
    "\n"
    "Exit status: 0 every byte received (and as expected), 1 bad usage, 2 the line\n"
    "could not be opened, 3 a file could not be read or written, 4 the line failed\n"
    "(no reply, hang-up, bad reply), 5 bytes differ from --expect, 6 hung up as\n"
    "--hang-up-at asked, 128+n ended by signal n (130 Ctrl+C, SIGINT; 143 SIGTERM;\n"
    "129 SIGHUP). With --boards, the worst board's: the signal's, 2, 3, 4, 5, 6, in\n"
    "that order.\n";

const char* const kTargetUsageHint =
    "Usage: vorn-target [options] --size N (try vorn-target --help)";

namespace {

// kDefault stays apart from kOnce because the default depends on --pty-link, which may come later
// on the command line than a probing flag.
enum class Probing { kDefault, kOnce, kUntilAnswered };

// The command line as it is read: the probing asked for is settled once all is read.
struct TargetReading {
  TargetInvocation parsed;
  Probing probing = Probing::kDefault;
};

using Option = CommandOption<TargetReading>;

// Stores the value even when it is empty, but then reports failure: ParseTargetArgs takes an empty
// device, ptyLink or expect to mean that the option was not given, so an empty argument must not
// pass as one.
bool Text(std::string& field, const std::string& value) {
  field = value;
  return !value.empty();
}

// Milliseconds as a decimal number, such as 1 or 0.25, at most a week.
bool Milliseconds(double& field, const std::string& value) {
  // ParseSeconds serves here as a plain decimal parser. The number is in milliseconds, so the
  // limit is scaled by 1000 to stay the same length of time.
  auto ms = ParseSeconds(value, kMaxOptionSeconds * 1000);
  if (ms) field = *ms;
  return ms.has_value();
}

// Leaves field alone when the text is refused, so the old latency stays.
bool Latency(std::chrono::nanoseconds& field, const std::string& value) {
  double ms = 0;
  if (!Milliseconds(ms, value)) return false;
  // The cast cuts off the fraction, so adding 0.5 first rounds to the nearest nanosecond: 0.25 ms
  // gives 250000.5 and is stored as 250000 ns. A week is about 6.05e14 ns, which fits well within
  // 64 bits.
  field = std::chrono::nanoseconds(static_cast<std::int64_t>(ms * 1e6 + 0.5));
  return true;
}

// Reads a comma-separated list and appends to boards, so a repeated option adds to the earlier
// list. For "1,3" the first pass takes "1" and moves on to index 2, and the second takes "3" and
// ends. Order and duplicates are left for ParseTargetArgs to settle. Numbers read before a bad
// piece stay in the vector, but the false return marks the whole value as refused.
bool Boards(std::vector<unsigned>& boards, const std::string& value) {
  for (std::size_t at = 0;;) {
    // The last piece has no comma after it. find then returns npos, and min turns that into the
    // end of the text, which both the length below and the end test rely on.
    const std::size_t comma = std::min(value.find(',', at), value.size());
    auto board = ParseUnsigned(std::string_view(value).substr(at, comma - at), 0xFFFFFFFF);
    // Boards are counted from 1, so 0 names none.
    if (!board || *board == 0) return false;
    boards.push_back(static_cast<unsigned>(*board));
    if (comma == value.size()) return true;
    // After a trailing comma this equals value.size(), which substr still accepts: it yields an
    // empty piece instead of throwing.
    at = comma + 1;
  }
}

// Splits OFFSET:LENGTH at the first colon: "4096:512" becomes offset 4096 and length 512, the
// bytes 4096 to 4607. Ranges are appended in the order given, and overlapping ones are not merged
// here.
bool Range(std::vector<sim::ByteRange>& ranges, const std::string& value) {
  const std::size_t colon = value.find(':');
  if (colon == std::string::npos) return false;
  auto offset = ParseUnsigned(std::string_view(value).substr(0, colon), 0xFFFFFFFF);
  auto length = ParseUnsigned(std::string_view(value).substr(colon + 1), 0xFFFFFFFF);
  // Offset 0 is the start of the file and valid, while a length of 0 would skip nothing and is
  // refused.
  if (!offset || !length || *length == 0) return false;
  ranges.push_back({static_cast<std::uint32_t>(*offset), static_cast<std::uint32_t>(*length)});
  return true;
}

// Makes a table entry for an option without a value; its setter cannot fail. set is a plain
// function pointer, so only lambdas that capture nothing can be passed.
Option Flag(const char* name, char shortName, void (*set)(TargetReading&)) {
  return {{name, shortName, false}, [set](TargetReading& r, const std::string&) {
            set(r);
            return true;
          }};
}

const std::vector<Option>& Options() {
  // Built once, on the first call, and shared afterwards. A setter returns false to refuse its
  // value. Most overwrite their field, so the last use of an option counts, but replug-after and
  // skip collect the values of every use.
  static const std::vector<Option> options = {
      Flag("help", 'h', [](TargetReading& r) { r.parsed.command = TargetCommand::kHelp; }),
      Flag("version", 'V', [](TargetReading& r) { r.parsed.command = TargetCommand::kVersion; }),
      Flag("probe-until-answered", 0,
           [](TargetReading& r) { r.probing = Probing::kUntilAnswered; }),
      Flag("probe-once", 0, [](TargetReading& r) { r.probing = Probing::kOnce; }),
      Flag("json", 0, [](TargetReading& r) { r.parsed.options.json = true; }),
      {{"device", 'd', true},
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
         // Tests whether a number was read, not whether it is nonzero: --size 0 is accepted and
         // remains distinct from no --size at all.
         if (size) r.parsed.options.size = static_cast<std::uint32_t>(*size);
         return size.has_value();
       }},
      {{"block", 0, true},
       [](TargetReading& r, const std::string& v) {
         auto block = ParseUnsigned(v, 65535);
         // A request for 0 bytes would never advance through the file. The upper limit of 65535 is
         // what lets the cast to 16 bits keep the value.
         if (!block || *block == 0) return false;
         r.parsed.options.block = static_cast<std::uint16_t>(*block);
         return true;
       }},
      {{"timeout", 0, true},
       [](TargetReading& r, const std::string& v) {
         auto seconds = ParseSeconds(v, kMaxOptionSeconds);
         // A timeout of zero would leave a reply no time to arrive.
         if (!seconds || *seconds <= 0) return false;
         r.parsed.options.timeout = *seconds;
         return true;
       }},
      {{"retries", 0, true},
       [](TargetReading& r, const std::string& v) {
         auto retries = ParseUnsigned(v, 1'000'000);
         if (retries) r.parsed.options.retries = static_cast<unsigned>(*retries);
         return retries.has_value();
       }},
      {{"speed", 'b', true},
       [](TargetReading& r, const std::string& v) {
         auto speed = ParseUnsigned(v, 0x7FFFFFFF);
         if (!speed || *speed == 0) return false;
         r.parsed.options.speed = static_cast<std::uint32_t>(*speed);
         return true;
       }},
      {{"pace", 0, true},
       [](TargetReading& r, const std::string& v) {
         auto speed = ParseUnsigned(v, 0x7FFFFFFF);
         // Wire time is bits divided by speed, so 0 has no meaning here. For example, an 8N1
         // character is 10 bits and takes about 87 us at 115200 bit/s.
         if (!speed || *speed == 0) return false;
         r.parsed.options.pacing.speed = static_cast<std::uint32_t>(*speed);
         return true;
       }},
      {{"pace-format", 0, true},
       [](TargetReading& r, const std::string& v) {
         auto format = sim::ParseLineFormat(v);
         if (format) r.parsed.options.pacing.format = *format;
         return format.has_value();
       }},
      {{"request-latency", 0, true},
       [](TargetReading& r, const std::string& v) {
         return Latency(r.parsed.options.pacing.requestLatency, v);
       }},
      {{"reply-latency", 0, true},
       [](TargetReading& r, const std::string& v) {
         return Latency(r.parsed.options.pacing.replyLatency, v);
       }},
      {{"boards", 0, true},
       [](TargetReading& r, const std::string& v) {
         auto boards = ParseUnsigned(v, 0xFFFFFFFF);
         // At least one board always runs, which also keeps the boards - 1 in ParseTargetArgs from
         // wrapping around.
         if (!boards || *boards == 0) return false;
         r.parsed.options.boards = static_cast<unsigned>(*boards);
         return true;
       }},
      {{"board-gap", 0, true},
       [](TargetReading& r, const std::string& v) {
         return Milliseconds(r.parsed.options.boardGapMs, v);
       }},
      {{"replug-after", 0, true},
       [](TargetReading& r, const std::string& v) {
         return Boards(r.parsed.options.replugAfter, v);
       }},
      {{"replug-gap", 0, true},
       [](TargetReading& r, const std::string& v) {
         return Milliseconds(r.parsed.options.replugGapMs, v);
       }},
      {{"hang-up-at", 0, true},
       [](TargetReading& r, const std::string& v) {
         auto offset = ParseUnsigned(v, 0xFFFFFFFF);
         // The field is optional because offset 0 is a real request: hang up once the first block
         // has been received.
         if (offset) r.parsed.options.hangUpAt = static_cast<std::uint32_t>(*offset);
         return offset.has_value();
       }},
      {{"skip", 0, true},
       [](TargetReading& r, const std::string& v) { return Range(r.parsed.options.skip, v); }},
  };
  return options;
}

// Starts from a fresh TargetInvocation, whose command is kBadUsage by default, so options read
// before the error are dropped.
TargetInvocation Bad(std::string error) {
  TargetInvocation parsed;
  parsed.error = std::move(error);
  return parsed;
}

}  // namespace

TargetInvocation ParseTargetArgs(const std::vector<std::string>& args) {
  TargetReading reading;
  // Set before reading, since the default is kBadUsage; the help and version flags then overwrite
  // it.
  reading.parsed.command = TargetCommand::kRun;
  std::vector<std::string> operands;
  if (Status read = ReadOptions(Options(), args, reading, operands); !read) {
    return Bad(read.Why().Text());
  }
  // Checked before the command, so a stray word is bad usage even beside --help.
  if (!operands.empty()) return Bad("unexpected argument " + operands[0]);
  TargetInvocation& parsed = reading.parsed;
  TargetOptions& o = parsed.options;
  // Help and version leave here, before the options that a run requires are demanded.
  if (parsed.command != TargetCommand::kRun) return parsed;
  // The two are equal when both options are given or neither is, so one test refuses both cases.
  if (o.device.empty() == o.ptyLink.empty()) return Bad("give either --device or --pty-link");
  // With --expect alone, size stays unset and the caller has to take it from that file.
  if (!o.size && o.expect.empty()) return Bad("give --size or --expect");
  // unique drops only neighbouring duplicates, so the sort must come first: 3,1,3 becomes 1,3,3
  // and then 1,3. Sorting also puts the largest board last for the check below.
  std::sort(o.replugAfter.begin(), o.replugAfter.end());
  o.replugAfter.erase(std::unique(o.replugAfter.begin(), o.replugAfter.end()), o.replugAfter.end());
  if (!o.replugAfter.empty() && o.ptyLink.empty()) return Bad("--replug-after needs --pty-link");
  // back() is the largest, so one comparison covers the whole list. With --boards 3, boards 1 and
  // 2 pass; 3 is refused because no board follows it.
  if (!o.replugAfter.empty() && o.replugAfter.back() >= o.boards) {
    return Bad("--replug-after takes boards 1 to " + std::to_string(o.boards - 1) +
               ", each followed by another board (see --boards)");
  }
  // A host on a link made here starts after the target, often the application, which drops
  // what comes while no download runs: a single probe would be lost.
  o.probeUntilAnswered = reading.probing == Probing::kDefault
                             ? !o.ptyLink.empty()
                             : reading.probing == Probing::kUntilAnswered;
  return parsed;
}

}  // namespace vorn::tools
