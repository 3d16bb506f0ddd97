// The command lines of vorn-serve and vorn-target: every option in its spellings, the values
// each takes, the same rules for both.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "vorn-serve/serve_options.h"
#include "vorn-target/target_options.h"

namespace vorn::tools {
namespace {

TEST(ParseServeArgs, TakesEveryOptionInBothSpellings) {
  // Both "--name value" and "--name=value" appear here, mixed with switches and a short option,
  // and the one operand comes last.
  ServeInvocation parsed = ParseServeArgs(
      {"--device", "/dev/ttyUSB0", "--speed=9600", "--data-bits", "7", "--parity", "even",
       "--stop-bits", "1.5", "--flow=xonrts", "--idle-timeout", "2.5", "-q", "--verbose",
       "--no-low-latency", "--wait", "--log=run.jsonl", "--require-complete", "image.bin"});
  ASSERT_EQ(parsed.command, ServeCommand::kServe) << parsed.error;
  const ServeOptions& o = parsed.options;
  EXPECT_EQ(o.file, "image.bin");
  EXPECT_EQ(o.device, "/dev/ttyUSB0");
  EXPECT_EQ(o.speed, 9600u);
  EXPECT_EQ(o.dataBits, "7");
  // The value is stored as "Even" although it was typed "even", so code that compares it must use
  // the capitalised form.
  EXPECT_EQ(o.parity, "Even");
  EXPECT_EQ(o.stopBits, "1.5");
  // The flow name is stored as its index, 3 for xonrts; the ServeFlow cases below pin the whole
  // mapping.
  EXPECT_EQ(o.flow, 3);
  EXPECT_EQ(o.idleTimeout, 2.5);
  EXPECT_TRUE(o.quiet);
  EXPECT_TRUE(o.verbose);
  EXPECT_FALSE(o.lowLatency);
  EXPECT_TRUE(o.wait);
  EXPECT_EQ(o.log, "run.jsonl");
  EXPECT_TRUE(o.requireComplete);
  // Parsed afresh with nothing but the file, to show the defaults of switches that the long
  // command line above changed.
  EXPECT_TRUE(ParseServeArgs({"image.bin"}).options.lowLatency);  // asked for by default
  EXPECT_FALSE(ParseServeArgs({"image.bin"}).options.wait);
  EXPECT_FALSE(ParseServeArgs({"image.bin"}).options.requireComplete);
  // An empty value after "=" is refused rather than taken as no log.
  EXPECT_EQ(ParseServeArgs({"--log=", "image.bin"}).command, ServeCommand::kBadUsage);
}

TEST(ParseServeArgs, CommandsThatNeedNoFile) {
  EXPECT_EQ(ParseServeArgs({"--list"}).command, ServeCommand::kList);
  EXPECT_EQ(ParseServeArgs({"--version"}).command, ServeCommand::kVersion);
  // The unknown option comes first and wins over the --help after it, whereas a plain operand
  // before --help, as in the next check, does not stop the help.
  EXPECT_EQ(ParseServeArgs({"--bogus", "--help"}).command, ServeCommand::kBadUsage);
  EXPECT_EQ(ParseServeArgs({"x", "--help"}).command, ServeCommand::kHelp);
  // After "--" the rest are operands, so a file whose name starts with dashes can still be given.
  ServeInvocation dashed = ParseServeArgs({"--", "--odd-name"});
  EXPECT_EQ(dashed.options.file, "--odd-name");
}

// One command line and what it should parse to. When error is not empty, device and quiet are not
// compared, so the refused rows just fill them with nullopt and false.
struct SpellingCase {
  std::vector<std::string> args;
  const char* error;  // empty: read, with the device and quiet below
  std::optional<std::string> device;
  bool quiet;
};

class ServeSpelling : public testing::TestWithParam<SpellingCase> {};

// Spelled as for any Linux tool: a long name by a start no other name shares, short options
// together, options after the operand; what cannot be read is told as such.
TEST_P(ServeSpelling, ReadAsEveryLinuxToolReadsItsOptions) {
  const SpellingCase& c = GetParam();
  ServeInvocation parsed = ParseServeArgs(c.args);
  // Compared for accepted rows too, so a successful parse must leave the error empty.
  EXPECT_EQ(parsed.error, c.error);
  // A refused command line promises nothing about its options, so the test ends here for those
  // rows.
  if (*c.error != '\0') {
    EXPECT_EQ(parsed.command, ServeCommand::kBadUsage);
    return;
  }
  EXPECT_EQ(parsed.options.device, c.device);
  EXPECT_EQ(parsed.options.quiet, c.quiet);
}

// "--dev" is enough for --device, but "--s" begins three names, and the message lists them all. In
// "-qx" the q is known, so only -x is named. "--device=" gives an empty value while a final
// "--dev" gives none, which are two different errors; both messages use the full name even when a
// shortened one was typed.
INSTANTIATE_TEST_SUITE_P(
    Cases, ServeSpelling,
    testing::Values(
        SpellingCase{{"--dev", "/dev/ttyUSB0", "f"}, "", "/dev/ttyUSB0", false},
        SpellingCase{{"--dev=/dev/ttyUSB0", "--qu", "f"}, "", "/dev/ttyUSB0", true},
        SpellingCase{{"f", "-q", "--device", "d"}, "", "d", true},
        SpellingCase{{"--s", "1", "f"},
                     "ambiguous option --s: --station or --speed or --stop-bits",
                     std::nullopt,
                     false},
        SpellingCase{{"--quiet=yes", "f"}, "--quiet takes no value", std::nullopt, false},
        SpellingCase{{"-x", "f"}, "unknown option -x", std::nullopt, false},
        SpellingCase{{"-qx", "f"}, "unknown option -x", std::nullopt, false},
        SpellingCase{{"--bogus=1", "f"}, "unknown option --bogus", std::nullopt, false},
        SpellingCase{{"--device="}, "bad value for --device: '' (no device)", std::nullopt, false},
        SpellingCase{{"--dev"}, "--device needs a value", std::nullopt, false}));

TEST(ParseServeArgs, ShortOptionsGoTogether) {
  // The letters are read in turn: q is already recorded when h asks for the help, and no file is
  // needed then.
  ServeInvocation parsed = ParseServeArgs({"-qh"});
  EXPECT_EQ(parsed.command, ServeCommand::kHelp);
  EXPECT_TRUE(parsed.options.quiet);
}

// The short options of the terminal tools: -d DEVICE, -b SPEED, -q, -v, -V, -h.
TEST(ParseServeArgs, ShortOptionsOfTheTerminalTools) {
  ServeInvocation parsed = ParseServeArgs({"-d", "/dev/ttyUSB0", "-b", "9600", "-v", "-q", "f"});
  ASSERT_EQ(parsed.command, ServeCommand::kServe) << parsed.error;
  EXPECT_EQ(parsed.options.device, "/dev/ttyUSB0");
  EXPECT_EQ(parsed.options.speed, 9600u);
  EXPECT_TRUE(parsed.options.verbose);
  EXPECT_TRUE(parsed.options.quiet);
  EXPECT_EQ(ParseServeArgs({"-V"}).command, ServeCommand::kVersion);
  // The target also needs a size and a line to run on, so --size is added to reach kRun; the
  // device comes from -d.
  TargetInvocation target = ParseTargetArgs({"-d", "/dev/ttyUSB0", "-b", "9600", "--size", "9"});
  ASSERT_EQ(target.command, TargetCommand::kRun) << target.error;
  EXPECT_EQ(target.options.speed, 9600u);
  EXPECT_EQ(ParseTargetArgs({"-V"}).command, TargetCommand::kVersion);
}

// A name as typed after --flow and the number it must be stored as.
struct FlowCase {
  const char* name;
  int index;
};

class ServeFlow : public testing::TestWithParam<FlowCase> {};

TEST_P(ServeFlow, NamesMapToTheDialogsIndexes) {
  ServeInvocation parsed = ParseServeArgs({"--flow", GetParam().name, "f"});
  ASSERT_EQ(parsed.command, ServeCommand::kServe);
  EXPECT_EQ(parsed.options.flow, GetParam().index);
}

// The indexes are stored as plain numbers, so reordering the names would silently choose another
// flow control. This table holds each name to its number.
INSTANTIATE_TEST_SUITE_P(All, ServeFlow,
                         testing::Values(FlowCase{"none", 0}, FlowCase{"xonxoff", 1},
                                         FlowCase{"rts", 2}, FlowCase{"xonrts", 3}));

// A text given to both programs and the seconds both must read from it.
struct SecondsCase {
  const char* text;
  std::optional<double> seconds;  // none: refused
};

class IdleTimeout : public testing::TestWithParam<SecondsCase> {};

// Beyond a week the time-out is as good as none, and far beyond it the milliseconds and the
// clock's nanoseconds would overflow: refused, as the target's --timeout is.
TEST_P(IdleTimeout, TakesUpToAWeek) {
  const auto& c = GetParam();
  ServeInvocation serve = ParseServeArgs({"--idle-timeout", c.text, "f"});
  // The target gets the same text through its own --timeout, with a link and a size so that
  // nothing else can be the reason for a refusal.
  TargetInvocation target =
      ParseTargetArgs({"--pty-link", "p", "--size", "1", "--timeout", c.text});
  if (c.seconds) {
    ASSERT_EQ(serve.command, ServeCommand::kServe) << serve.error;
    EXPECT_EQ(serve.options.idleTimeout, *c.seconds);
    ASSERT_EQ(target.command, TargetCommand::kRun) << target.error;
    EXPECT_EQ(target.options.timeout, *c.seconds);
  } else {
    EXPECT_EQ(serve.command, ServeCommand::kBadUsage);
    // The plain message, without the hint about 1 ms that the test of shorter times below expects.
    EXPECT_EQ(serve.error, std::string("bad value for --idle-timeout: '") + c.text + "'");
    EXPECT_EQ(target.command, TargetCommand::kBadUsage);
  }
}

// A week is 7 * 24 * 3600 = 604800 s, itself accepted, also when written 6.048e5; one millisecond
// more is refused. 9.3e9 s is just past what a signed 64-bit count of nanoseconds can hold, about
// 9.22e9 s, and 1e400 is past the range of a double. "nan" needs its own row because every ordered
// comparison with it is false, so a check written as "too small or too large" would let it
// through.
INSTANTIATE_TEST_SUITE_P(
    Bounds, IdleTimeout,
    testing::Values(SecondsCase{"0.001", 0.001}, SecondsCase{"30", 30.0},
                    SecondsCase{"604800", 604800.0}, SecondsCase{"6.048e5", 604800.0},
                    SecondsCase{"604800.001", std::nullopt}, SecondsCase{"9.3e9", std::nullopt},
                    SecondsCase{"1e300", std::nullopt}, SecondsCase{"1e400", std::nullopt},
                    SecondsCase{"0", std::nullopt}, SecondsCase{"nan", std::nullopt},
                    SecondsCase{"inf", std::nullopt}));

// Times count in whole milliseconds: less than one would round to none and fail at once.
TEST(ParseServeArgs, IdleTimeoutsUnderAMillisecondAreRefusedSayingWhy) {
  // 0.0009999 lies just under the limit, so a parser that rounded to the nearest millisecond
  // before checking would wrongly accept it. Zero is not in this list: it is refused with the
  // plain message instead.
  for (const char* text : {"0.0001", "1e-9", "0.0009999"}) {
    ServeInvocation serve = ParseServeArgs({"--idle-timeout", text, "f"});
    EXPECT_EQ(serve.command, ServeCommand::kBadUsage) << text;
    EXPECT_EQ(serve.error, std::string("bad value for --idle-timeout: '") + text +
                               "' (less than 1 ms; the shortest is 0.001)");
  }
}

// The option itself is unsigned, but the bound is that of a signed 32-bit number: 2^31 - 1 =
// 2147483647 is taken, and one more is refused instead of turning negative later.
TEST(ParseServeArgs, SpeedFitsTheSettingsSignedNumber) {
  EXPECT_EQ(ParseServeArgs({"--speed", "2147483647", "f"}).options.speed, 2147483647u);
  EXPECT_EQ(ParseServeArgs({"--speed", "2147483648", "f"}).error,
            "bad value for --speed: '2147483648'");
}

TEST(ParseTargetArgs, TakesTheLineModelAndTheBoards) {
  using namespace std::chrono_literals;
  // --replug-after and --skip are given twice on purpose, to show that repeated options add up
  // instead of the last one replacing the others. With 20 boards, both replug points, 3 and 10,
  // have another board after them, as the option requires.
  TargetInvocation parsed = ParseTargetArgs({"--pty-link",
                                             "COM1",
                                             "--size",
                                             "9",
                                             "--pace",
                                             "921600",
                                             "--pace-format",
                                             "7e1.5",
                                             "--request-latency",
                                             "1",
                                             "--reply-latency=0.25",
                                             "--boards",
                                             "20",
                                             "--board-gap",
                                             "50",
                                             "--replug-after",
                                             "10,3",
                                             "--replug-after",
                                             "3",
                                             "--replug-gap",
                                             "1000",
                                             "--hang-up-at",
                                             "4096",
                                             "--skip",
                                             "100:20",
                                             "--skip",
                                             "0:1"});
  ASSERT_EQ(parsed.command, TargetCommand::kRun) << parsed.error;
  const TargetOptions& o = parsed.options;
  EXPECT_EQ(o.pacing.speed, 921600u);
  EXPECT_EQ(o.pacing.format.dataBits, 7u);
  EXPECT_EQ(o.pacing.format.parity, 'E');
  // Stop bits are counted in halves so that 1.5 stays a whole number: 1.5 * 2 = 3.
  EXPECT_EQ(o.pacing.format.stopHalves, 3u);
  EXPECT_EQ(o.pacing.requestLatency, 1ms);
  // Latencies are typed in milliseconds but kept finer than that: 0.25 ms must arrive as 250 us,
  // not be cut to 0.
  EXPECT_EQ(o.pacing.replyLatency, 250us);
  EXPECT_EQ(o.boards, 20u);
  EXPECT_EQ(o.boardGapMs, 50);
  // "10,3" and then "3" give {3, 10}: the lists are merged, sorted and freed of duplicates.
  EXPECT_EQ(o.replugAfter, (std::vector<unsigned>{3, 10}));
  EXPECT_EQ(o.replugGapMs, 1000);
  EXPECT_EQ(o.hangUpAt, 4096u);
  ASSERT_EQ(o.skip.size(), 2u);
  // Skips keep the order given, unlike the replug points: 100:20 stays first although 0:1 starts
  // lower.
  EXPECT_EQ(o.skip[0].offset, 100u);
  EXPECT_EQ(o.skip[0].length, 20u);
}

// Only the two required things are given here, a line and a size. Other tests and scripts that
// leave the rest out depend on these values.
TEST(ParseTargetArgs, LineModelAndBoardsDefaultToTodaysTarget) {
  TargetInvocation parsed = ParseTargetArgs({"--pty-link", "COM1", "--size", "9"});
  ASSERT_EQ(parsed.command, TargetCommand::kRun) << parsed.error;
  EXPECT_FALSE(parsed.options.pacing.Paced());
  // Two halves, that is one stop bit.
  EXPECT_EQ(parsed.options.pacing.format.stopHalves, 2u);
  EXPECT_EQ(parsed.options.boards, 1u);
  EXPECT_EQ(parsed.options.boardGapMs, 200);
  EXPECT_EQ(parsed.options.replugGapMs, 500);
  // Unset rather than 0, so that hanging up at offset 0 and not hanging up at all remain
  // different.
  EXPECT_FALSE(parsed.options.hangUpAt);
}

// Only the arguments that matter to the case; the test puts a valid --size before them.
struct BadTargetCase {
  std::vector<std::string> args;
  std::string error;
};

class BadTargetArgs : public testing::TestWithParam<BadTargetCase> {};

TEST_P(BadTargetArgs, AreRefusedWithTheReason) {
  // With the size already given, a missing one cannot be the reason for the refusal, and the
  // message must be about the case's own arguments.
  std::vector<std::string> args = {"--size", "9"};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  TargetInvocation parsed = ParseTargetArgs(args);
  EXPECT_EQ(parsed.command, TargetCommand::kBadUsage);
  EXPECT_EQ(parsed.error, GetParam().error);
}

// Most rows hold a value just outside its range or form: board 0, an empty item in "1,,2", a skip
// with no length or a length of 0, and 4294967296 = 2^32, one more than 32 bits hold. The two
// replug rows test options against each other: replugging after board 1 of 2 is in range, so only
// the --device is at fault, while board 3 of 3 has no board after it to plug in.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadTargetArgs,
    testing::Values(
        BadTargetCase{{"--pty-link", "p", "--pace", "0"}, "bad value for --pace: '0'"},
        BadTargetCase{{"--pty-link", "p", "--pace-format", "9N1"},
                      "bad value for --pace-format: '9N1'"},
        BadTargetCase{{"--pty-link", "p", "--request-latency", "-1"},
                      "bad value for --request-latency: '-1'"},
        BadTargetCase{{"--pty-link", "p", "--boards", "0"}, "bad value for --boards: '0'"},
        BadTargetCase{{"--pty-link", "p", "--replug-after", "1,,2"},
                      "bad value for --replug-after: '1,,2'"},
        BadTargetCase{{"--pty-link", "p", "--replug-after", "0"},
                      "bad value for --replug-after: '0'"},
        BadTargetCase{{"--device", "d", "--boards", "2", "--replug-after", "1"},
                      "--replug-after needs --pty-link"},
        BadTargetCase{{"--pty-link", "p", "--boards", "3", "--replug-after", "3"},
                      "--replug-after takes boards 1 to 2, each followed by another board (see "
                      "--boards)"},
        BadTargetCase{{"--pty-link", "p", "--skip", "5"}, "bad value for --skip: '5'"},
        BadTargetCase{{"--pty-link", "p", "--skip", "5:0"}, "bad value for --skip: '5:0'"},
        BadTargetCase{{"--pty-link", "p", "--hang-up-at", "4294967296"},
                      "bad value for --hang-up-at: '4294967296'"}));

// The line and the probe switches of one command line, and whether the target should go on probing
// until it is answered.
struct ProbeCase {
  std::vector<std::string> args;
  bool untilAnswered;
};

class TargetProbing : public testing::TestWithParam<ProbeCase> {};

// On a link it makes, the target starts before its host, which may drop what comes while no
// download runs (the application does): it probes until answered unless told otherwise.
TEST_P(TargetProbing, UntilAnsweredByDefaultOnItsOwnLink) {
  std::vector<std::string> args = GetParam().args;
  // The size is added last because the parser wants one, though it has no part in the choice of
  // probing.
  args.insert(args.end(), {"--size", "1"});
  TargetInvocation parsed = ParseTargetArgs(args);
  ASSERT_EQ(parsed.command, TargetCommand::kRun) << parsed.error;
  EXPECT_EQ(parsed.options.probeUntilAnswered, GetParam().untilAnswered);
}

// The default depends on the line: true with --pty-link, false with --device. A switch overrides
// it either way, and in the last row the later --probe-once wins over the --probe-until-answered
// before it.
INSTANTIATE_TEST_SUITE_P(
    Cases, TargetProbing,
    testing::Values(ProbeCase{{"--pty-link", "COM1"}, true},
                    ProbeCase{{"--pty-link", "COM1", "--probe-once"}, false},
                    ProbeCase{{"--pty-link", "COM1", "--probe-until-answered"}, true},
                    ProbeCase{{"--device", "/dev/ttyUSB0"}, false},
                    ProbeCase{{"--device", "/dev/ttyUSB0", "--probe-until-answered"}, true},
                    ProbeCase{{"--device", "d", "--probe-until-answered", "--probe-once"}, false}));

TEST(ParseTargetArgs, SizeComesFromExpectWhenNotGiven) {
  TargetInvocation parsed =
      ParseTargetArgs({"--pty-link", "./COM1", "--probe-until-answered", "--expect", "s.bin"});
  ASSERT_EQ(parsed.command, TargetCommand::kRun) << parsed.error;
  // Parsing succeeds with the size still unset, since --expect is given in its place. Code that
  // uses the options must handle an empty size instead of reading it unchecked.
  EXPECT_FALSE(parsed.options.size);
  EXPECT_TRUE(parsed.options.probeUntilAnswered);
  EXPECT_EQ(parsed.options.block, 4096);
  // A line is either an existing device or a link the target makes, so giving both is an error
  // even though each is valid alone.
  EXPECT_EQ(ParseTargetArgs({"--device", "d", "--pty-link", "p", "--size", "1"}).error,
            "give either --device or --pty-link");
}

TEST(ParseTargetArgs, LongNamesByAStartNoOtherShares) {
  // "--si" is the shortest start that tells --size from --skip, and "--probe-o" the shortest that
  // tells --probe-once from --probe-until-answered. A new option with a similar name can make such
  // starts ambiguous and break command lines that use them.
  TargetInvocation parsed = ParseTargetArgs({"--pty", "p", "--si=3", "--probe-o", "--js"});
  ASSERT_EQ(parsed.command, TargetCommand::kRun) << parsed.error;
  EXPECT_EQ(parsed.options.ptyLink, "p");
  EXPECT_EQ(parsed.options.size, 3u);
  EXPECT_FALSE(parsed.options.probeUntilAnswered);
  EXPECT_TRUE(parsed.options.json);
  EXPECT_EQ(ParseTargetArgs({"--pty-link", "p", "--size", "1", "--probe"}).error,
            "ambiguous option --probe: --probe-until-answered or --probe-once");
  // An operand is refused even beside --help, as it always was.
  TargetInvocation stray = ParseTargetArgs({"stray", "--help"});
  // Differs from vorn-serve, where "x --help" still gives the help: that program takes a file as
  // operand, and this one takes none.
  EXPECT_EQ(stray.command, TargetCommand::kBadUsage);
  EXPECT_EQ(stray.error, "unexpected argument stray");
}

}  // namespace
}  // namespace vorn::tools
