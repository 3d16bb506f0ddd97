// The tools' pure parts: command lines, the settings they resolve, report texts, and the
// device list from recorded device data.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "common/cli_text.h"
#include "common/serial_list.h"
#include "recorded_udev.h"
#include "support/temp_dir.h"
#include "vorn-serve/serve_options.h"
#include "vorn-serve/serve_port.h"
#include "vorn-serve/serve_report.h"
#include "vorn-target/result_text.h"
#include "vorn-target/target_options.h"

namespace vorn::tools {
namespace {

namespace fs = std::filesystem;

// Gives each test a directory of its own. The tests name files by relative path, such as
// config.ini, so they depend on that directory being the current one while they run.
class TempDir : public testing::Test {
 protected:
  void Write(const fs::path& path, const std::string& text) {
    // A bare name such as config.ini has an empty parent path, which create_directories must not
    // be given; bench/line.ini needs bench made first.
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    // The unnamed stream closes at the end of this statement, so the text is on disk before the
    // code under test reads the file. An existing file of that name is replaced.
    std::ofstream(path) << text;
  }
  // Must stay above dir_: members are initialised in the order they are declared, and dir_ takes
  // its reference from this object.
  testing_support::TempDir work_{testing_support::TempDir::kEnter};
  const fs::path& dir_ = work_.Path();
};

TEST(ParseServeArgs, TakesEveryOptionInBothSpellings) {
  // Both "--name value" and "--name=value" appear in the one command line, with the operand last,
  // so a value taken as an operand or the reverse would shift what follows it.
  ServeInvocation parsed = ParseServeArgs(
      {"--device", "/dev/ttyUSB0", "--speed=9600", "--data-bits", "7", "--parity", "even",
       "--stop-bits", "1.5", "--flow=xonrts", "--idle-timeout", "2.5", "-q", "--verbose",
       "--no-low-latency", "--wait", "--log=run.jsonl", "--require-complete", "image.bin"});
  // Stops here on a failed parse and prints the parser's own message, since the option checks
  // below say nothing useful about a refused line.
  ASSERT_EQ(parsed.command, ServeCommand::kServe) << parsed.error;
  const ServeOptions& o = parsed.options;
  EXPECT_EQ(o.file, "image.bin");
  EXPECT_EQ(o.device, "/dev/ttyUSB0");
  EXPECT_EQ(o.speed, 9600u);
  EXPECT_EQ(o.dataBits, "7");
  // The lower-case word from the command line comes out as "Even", the spelling a settings file
  // uses, so both sources give the same text. Data bits and stop bits stay text as well, which
  // lets 1.5 through unchanged.
  EXPECT_EQ(o.parity, "Even");
  EXPECT_EQ(o.stopBits, "1.5");
  EXPECT_EQ(o.flow, 3);
  EXPECT_EQ(o.idleTimeout, 2.5);
  EXPECT_TRUE(o.quiet);
  EXPECT_TRUE(o.verbose);
  EXPECT_FALSE(o.lowLatency);
  EXPECT_TRUE(o.wait);
  EXPECT_EQ(o.log, "run.jsonl");
  EXPECT_TRUE(o.requireComplete);
  EXPECT_TRUE(ParseServeArgs({"image.bin"}).options.lowLatency);  // asked for by default
  EXPECT_FALSE(ParseServeArgs({"image.bin"}).options.wait);
  EXPECT_FALSE(ParseServeArgs({"image.bin"}).options.requireComplete);
  // An equals sign with nothing after it counts as an empty value, and an empty log name is
  // refused even though the rest of the line is good.
  EXPECT_EQ(ParseServeArgs({"--log=", "image.bin"}).command, ServeCommand::kBadUsage);
}

TEST(ParseServeArgs, CommandsThatNeedNoFile) {
  EXPECT_EQ(ParseServeArgs({"--list"}).command, ServeCommand::kList);
  EXPECT_EQ(ParseServeArgs({"--version"}).command, ServeCommand::kVersion);
  // An unknown option is an error even when --help follows it, whereas an operand before --help,
  // as in the next check, does not stop the help.
  EXPECT_EQ(ParseServeArgs({"--bogus", "--help"}).command, ServeCommand::kBadUsage);
  EXPECT_EQ(ParseServeArgs({"x", "--help"}).command, ServeCommand::kHelp);
  // A lone "--" ends the options, which is how a file whose name begins with dashes can be served.
  ServeInvocation dashed = ParseServeArgs({"--", "--odd-name"});
  EXPECT_EQ(dashed.options.file, "--odd-name");
}

// One command line and what it must give. When error is set, the device and quiet members are not
// looked at.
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
  // The parser's error is compared for good lines too: there it has to be empty, so a message left
  // behind by a successful parse fails the test.
  EXPECT_EQ(parsed.error, c.error);
  if (*c.error != '\0') {
    EXPECT_EQ(parsed.command, ServeCommand::kBadUsage);
    // A refused line promises nothing about its options, so they are left unchecked.
    return;
  }
  EXPECT_EQ(parsed.options.device, c.device);
  EXPECT_EQ(parsed.options.quiet, c.quiet);
}

// "--s" fits three long names and the message lists them all, while "--dev" fits one and is
// reported under its full name. In "-qx" the q is known, so the message names x alone. "--device="
// comes without a file, yet the complaint is about the value: a bad value is reported ahead of a
// missing operand.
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
  // The letters are taken from left to right: q sets quiet, then h asks for help. Quiet is still
  // set in the result although the command is no longer to serve, and no file is asked for.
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
  // The target's parser takes the same letters for device and speed. It needs no operand, but it
  // does get a size here.
  TargetInvocation target = ParseTargetArgs({"-d", "/dev/ttyUSB0", "-b", "9600", "--size", "9"});
  ASSERT_EQ(target.command, TargetCommand::kRun) << target.error;
  EXPECT_EQ(target.options.speed, 9600u);
  EXPECT_EQ(ParseTargetArgs({"-V"}).command, TargetCommand::kVersion);
}

// A flow control name as typed and the number it stands for in the settings.
struct FlowCase {
  const char* name;
  int index;
};

class ServeFlow : public testing::TestWithParam<FlowCase> {};

// The number is the same one a settings file holds on its third line. The values add up: xonxoff
// is 1, rts is 2, and xonrts, which is both, is 3.
TEST_P(ServeFlow, NamesMapToTheDialogsIndexes) {
  ServeInvocation parsed = ParseServeArgs({"--flow", GetParam().name, "f"});
  ASSERT_EQ(parsed.command, ServeCommand::kServe);
  EXPECT_EQ(parsed.options.flow, GetParam().index);
}

INSTANTIATE_TEST_SUITE_P(All, ServeFlow,
                         testing::Values(FlowCase{"none", 0}, FlowCase{"xonxoff", 1},
                                         FlowCase{"rts", 2}, FlowCase{"xonrts", 3}));

// A time-out as typed and the value both parsers must read from it.
struct SecondsCase {
  const char* text;
  std::optional<double> seconds;  // none: refused
};

class IdleTimeout : public testing::TestWithParam<SecondsCase> {};

// Beyond a week the time-out is as good as none, and far beyond it the milliseconds and the
// clock's nanoseconds would overflow: refused, as the target's --timeout is.
TEST_P(IdleTimeout, TakesUpToAWeek) {
  const auto& c = GetParam();
  // The same text goes to both parsers, so their limits cannot drift apart unnoticed. Each gets
  // the other arguments it needs, leaving the time-out as the one possible cause of a refusal.
  ServeInvocation serve = ParseServeArgs({"--idle-timeout", c.text, "f"});
  TargetInvocation target =
      ParseTargetArgs({"--pty-link", "p", "--size", "1", "--timeout", c.text});
  if (c.seconds) {
    ASSERT_EQ(serve.command, ServeCommand::kServe) << serve.error;
    EXPECT_EQ(serve.options.idleTimeout, *c.seconds);
    ASSERT_EQ(target.command, TargetCommand::kRun) << target.error;
    EXPECT_EQ(target.options.timeout, *c.seconds);
  } else {
    EXPECT_EQ(serve.command, ServeCommand::kBadUsage);
    // The text is quoted as it was typed, not as the number read from it, so 1e400 is shown as
    // 1e400 and not as infinity.
    EXPECT_EQ(serve.error, std::string("bad value for --idle-timeout: '") + c.text + "'");
    EXPECT_EQ(target.command, TargetCommand::kBadUsage);
  }
}

// A week is 7 x 24 x 3600 = 604800 seconds and is itself allowed; a thousandth more is not.
// 6.048e5 is the same number with an exponent. 1e400 is beyond what a double holds. Nan compares
// false with every bound, so a check that merely looks for "too small" or "too large" would let it
// in. Zero is refused: the range starts above it.
INSTANTIATE_TEST_SUITE_P(
    Bounds, IdleTimeout,
    testing::Values(SecondsCase{"0.001", 0.001}, SecondsCase{"30", 30.0},
                    SecondsCase{"604800", 604800.0}, SecondsCase{"6.048e5", 604800.0},
                    SecondsCase{"604800.001", std::nullopt}, SecondsCase{"9.3e9", std::nullopt},
                    SecondsCase{"1e300", std::nullopt}, SecondsCase{"1e400", std::nullopt},
                    SecondsCase{"0", std::nullopt}, SecondsCase{"nan", std::nullopt},
                    SecondsCase{"inf", std::nullopt}));

// The option is kept unsigned, but the settings hold the speed as a signed 32-bit number.
// 2147483647 is the largest that fits, and one more would turn negative there, so the parser
// refuses it before it gets that far.
TEST(ParseServeArgs, SpeedFitsTheSettingsSignedNumber) {
  EXPECT_EQ(ParseServeArgs({"--speed", "2147483647", "f"}).options.speed, 2147483647u);
  EXPECT_EQ(ParseServeArgs({"--speed", "2147483648", "f"}).error,
            "bad value for --speed: '2147483648'");
}

using ServePortTest = TempDir;

TEST_F(ServePortTest, WithoutSettingsFileTheDefaultsAndCom1) {
  ServePort port;
  std::string error;
  // Empty options in a directory without config.ini: a settings file that was not asked for may be
  // absent, and that is no error.
  ASSERT_TRUE(ResolveServePort({}, port, error)) << error;
  EXPECT_EQ(port.device, "COM1");
  EXPECT_EQ(port.portNumber, 1);
  EXPECT_EQ(port.settings.m_BaudRate, 115200);
  EXPECT_EQ(port.settings.m_DataBitsText, "8");
  EXPECT_EQ(port.settings.m_ParityText, "None");
  EXPECT_EQ(port.settings.m_StopBitsText, "1");
  EXPECT_FALSE(fs::exists("config.ini"));  // never written
  // The origin text tells the user where port and speed came from. One source for both gives one
  // phrase; the tests below show the mixed forms.
  EXPECT_EQ(port.origin, "COM1 and 115200 bit/s by default");
}

TEST_F(ServePortTest, ConfigIniGivesPortAndLineOptionsOverride) {
  // data bits, echo, flow, parity, port, speed, stop bits
  Write("config.ini", "7\n0\n1\nOdd\nCom3\n9600\n2\n");
  ServeOptions options;
  // Overrides a single line of the file. The other settings must still come from the file and not
  // fall back to the defaults.
  options.stopBits = "1";
  ServePort port;
  std::string error;
  ASSERT_TRUE(ResolveServePort(options, port, error)) << error;
  // The device name is put in capitals, while the origin text below keeps the file's own spelling,
  // Com3.
  EXPECT_EQ(port.device, "COM3");
  EXPECT_EQ(port.portNumber, 3);
  EXPECT_EQ(port.settings.m_BaudRate, 9600);
  EXPECT_EQ(port.settings.m_DataBitsText, "7");
  EXPECT_EQ(port.settings.m_ParityText, "Odd");
  EXPECT_EQ(port.settings.m_FlowControl, 1);
  EXPECT_EQ(port.settings.m_StopBitsText, "1");
  EXPECT_EQ(port.origin, "port Com3 and 9600 bit/s from ./config.ini");

  // The calls from here on reuse the same port object, so each one has to replace what the last
  // one left, the origin text included.
  options.device = "/dev/ttyUSB1";
  ASSERT_TRUE(ResolveServePort(options, port, error));
  // Now the two sources differ: the device is from the option and the speed still from the file,
  // so each is named with its own source.
  EXPECT_EQ(port.origin, "device /dev/ttyUSB1 from the command line, 9600 bit/s from ./config.ini");
  options.speed = 57600;
  ASSERT_TRUE(ResolveServePort(options, port, error));
  EXPECT_EQ(port.device, "/dev/ttyUSB1");
  EXPECT_EQ(port.settings.m_BaudRate, 57600);
  // With both given as options the file is no longer named in the origin, although it still
  // supplies the other line settings.
  EXPECT_EQ(port.origin, "device /dev/ttyUSB1 and 57600 bit/s from the command line");
}

TEST_F(ServePortTest, ConfigOptionReadsItsFileAndMustExist) {
  Write("bench/line.ini", "8\n0\n0\nEven\nCom2\n19200\n1\n");
  ServeOptions options;
  options.config = "bench/line.ini";
  ServePort port;
  std::string error;
  ASSERT_TRUE(ResolveServePort(options, port, error)) << error;
  EXPECT_EQ(port.device, "COM2");
  EXPECT_EQ(port.settings.m_ParityText, "Even");
  // A file named with --config has to exist. Falling back to the defaults, as is done when no file
  // is named, would open the port with settings the user did not choose.
  options.config = "bench/none.ini";
  EXPECT_FALSE(ResolveServePort(options, port, error));
  EXPECT_EQ(error, "cannot read the settings file bench/none.ini");
}

TEST_F(ServePortTest, SettingsFileWithoutAPortNeedsADevice) {
  // The fifth line, ttyX, holds no COM number, so no port can be worked out from it. The other
  // lines are good, which is why a device from the command line is enough to make the same file
  // usable.
  Write("config.ini", "8\n0\n0\nNone\nttyX\n115200\n1\n");
  ServePort port;
  std::string error;
  EXPECT_FALSE(ResolveServePort({}, port, error));
  ServeOptions options;
  options.device = "/dev/ttyACM0";
  EXPECT_TRUE(ResolveServePort(options, port, error));
}

// The text on the speed line of a settings file and the speed it must give.
struct SpeedCase {
  const char* text;
  std::int32_t baudRate;  // 0: refused
};

// The directory fixture already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second testing::Test base.
class ServePortSpeed : public ServePortTest, public testing::WithParamInterface<SpeedCase> {};

// The speed is read as the application reads it, but a text that would wrap, or give no
// speed, is refused naming the value and the file instead of opening at another speed.
TEST_P(ServePortSpeed, FromTheSettingsFileInRangeOrRefused) {
  const auto& c = GetParam();
  // Each text is tried in a file that is found and in one that is named, as both ways of reaching
  // a file must keep the same limits.
  for (bool named : {false, true}) {
    SCOPED_TRACE(named ? "--config" : "./config.ini");
    const std::string path = named ? "line.ini" : "config.ini";
    // Only the sixth line varies. The rest is a good settings file, so a refusal can come from the
    // speed alone.
    Write(path, std::string("8\n0\n0\nNone\nCom1\n") + c.text + "\n1\n");
    ServeOptions options;
    if (named) options.config = path;
    ServePort port;
    std::string error;
    if (c.baudRate != 0) {
      ASSERT_TRUE(ResolveServePort(options, port, error)) << error;
      EXPECT_EQ(port.settings.m_BaudRate, c.baudRate);
    } else {
      ASSERT_FALSE(ResolveServePort(options, port, error));
      EXPECT_EQ(error, "bad speed in the settings file " + path + ": '" + c.text +
                           "' (1 to 2147483647 bit/s; --speed overrides it)");
      options.speed = 9600;  // the option wins over the file, so nothing is wrong then
      ASSERT_TRUE(ResolveServePort(options, port, error)) << error;
      EXPECT_EQ(port.settings.m_BaudRate, 9600);
    }
    // Clears the way for the next round: a config.ini left behind could supply the speed there and
    // hide a --config that was ignored.
    fs::remove(path);
  }
}

// Digits are read up to the first other character, so "9600baud" gives 9600, and "fast" gives
// nothing. 4294967297 is 2^32 + 1 and would wrap to 1 in 32 bits; 2147483648 would wrap to a
// negative number. Both must be refused and not opened at the wrapped speed.
INSTANTIATE_TEST_SUITE_P(Texts, ServePortSpeed,
                         testing::Values(SpeedCase{"9600", 9600}, SpeedCase{"+19200", 19200},
                                         SpeedCase{"9600baud", 9600},
                                         SpeedCase{"2147483647", 2147483647}, SpeedCase{"-1", 0},
                                         SpeedCase{"99999999999", 0}, SpeedCase{"2147483648", 0},
                                         SpeedCase{"4294967297", 0}, SpeedCase{"0", 0},
                                         SpeedCase{"fast", 0}));

// A settings file that is there but cannot be read is an error whether it was named or
// found: never the defaults in silence. A named pipe is refused without opening it.
TEST_F(ServePortTest, SettingsFileThatCannotBeReadIsAnErrorNamedOrFound) {
  // A way to put something unreadable where the settings file should be. The lambdas below capture
  // nothing, so they convert to this plain function pointer.
  struct Case {
    const char* what;
    void (*make)(const fs::path&);
  };
  // A link to nowhere is the subtle one: a check that follows links reports it as absent, which
  // for config.ini would mean the defaults. With the named pipe, an ordinary open for reading
  // waits for a writer, so a mistake there would show as a test that hangs.
  const Case cases[] = {
      {"directory", [](const fs::path& p) { fs::create_directory(p); }},
      {"named pipe", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
      {"link to nowhere", [](const fs::path& p) { fs::create_symlink("absent.ini", p); }},
  };
  for (const Case& c : cases) {
    for (bool named : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (named ? ", named" : ", found"));
      const std::string path = named ? "line.ini" : "config.ini";
      c.make(path);
      ServeOptions options;
      if (named) options.config = path;
      ServePort port;
      std::string error;
      EXPECT_FALSE(ResolveServePort(options, port, error));
      EXPECT_EQ(error, "cannot read the settings file " + path);
      // This removes the link itself, not what it points to, and it can remove the directory
      // because that is empty. The name has to be free for the next case to make its own.
      fs::remove(path);
    }
  }
}

TEST(ParseTargetArgs, TakesTheLineModelAndTheBoards) {
  using namespace std::chrono_literals;
  // Whole and fractional numbers, both spellings and options given twice are mixed on purpose in
  // one line, so that the checks below can tell merging, sorting and unit conversion apart.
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
  // Stop bits are counted in halves to keep 1.5 a whole number: "7e1.5" gives 3. The parity letter
  // is turned into a capital on the way.
  EXPECT_EQ(o.pacing.format.stopHalves, 3u);
  EXPECT_EQ(o.pacing.requestLatency, 1ms);
  // Latencies are given in milliseconds and may have a fraction: 0.25 becomes 250 microseconds and
  // must not be cut to zero.
  EXPECT_EQ(o.pacing.replyLatency, 250us);
  EXPECT_EQ(o.boards, 20u);
  EXPECT_EQ(o.boardGapMs, 50);
  // The list "10,3" and the later single "3" are joined, sorted and freed of repeats, so each
  // board appears once.
  EXPECT_EQ(o.replugAfter, (std::vector<unsigned>{3, 10}));
  EXPECT_EQ(o.replugGapMs, 1000);
  EXPECT_EQ(o.hangUpAt, 4096u);
  ASSERT_EQ(o.skip.size(), 2u);
  // Unlike the boards above, the skipped ranges keep the order given: 100:20 stays ahead of 0:1.
  EXPECT_EQ(o.skip[0].offset, 100u);
  EXPECT_EQ(o.skip[0].length, 20u);
}

TEST(ParseTargetArgs, LineModelAndBoardsDefaultToTodaysTarget) {
  TargetInvocation parsed = ParseTargetArgs({"--pty-link", "COM1", "--size", "9"});
  ASSERT_EQ(parsed.command, TargetCommand::kRun) << parsed.error;
  // Without --pace there is no speed to hold to, so the line model is off. The format still has
  // its default, where 2 halves mean one stop bit.
  EXPECT_FALSE(parsed.options.pacing.Paced());
  EXPECT_EQ(parsed.options.pacing.format.stopHalves, 2u);
  EXPECT_EQ(parsed.options.boards, 1u);
  EXPECT_EQ(parsed.options.boardGapMs, 200);
  EXPECT_EQ(parsed.options.replugGapMs, 500);
  EXPECT_FALSE(parsed.options.hangUpAt);
}

struct BadTargetCase {
  std::vector<std::string> args;
  std::string error;
};

class BadTargetArgs : public testing::TestWithParam<BadTargetCase> {};

TEST_P(BadTargetArgs, AreRefusedWithTheReason) {
  // The size goes in first for every case, so that a missing size cannot be the reason for the
  // refusal.
  std::vector<std::string> args = {"--size", "9"};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  TargetInvocation parsed = ParseTargetArgs(args);
  EXPECT_EQ(parsed.command, TargetCommand::kBadUsage);
  EXPECT_EQ(parsed.error, GetParam().error);
}

// With three boards, a re-plug is possible after board 1 or 2 only, since nothing follows the
// third; the message works that range out from --boards. A skip needs both an offset and a length
// above zero, so "5" and "5:0" both fail. 4294967296 is 2^32, the first number that no longer fits
// 32 unsigned bits.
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

// Arguments without a size, and whether the target must go on probing until it gets an answer.
struct ProbeCase {
  std::vector<std::string> args;
  bool untilAnswered;
};

class TargetProbing : public testing::TestWithParam<ProbeCase> {};

// On a link it makes, the target starts before its host, which may drop what comes while no
// download runs (the application does): it probes until answered unless told otherwise.
TEST_P(TargetProbing, UntilAnsweredByDefaultOnItsOwnLink) {
  std::vector<std::string> args = GetParam().args;
  args.insert(args.end(), {"--size", "1"});
  TargetInvocation parsed = ParseTargetArgs(args);
  ASSERT_EQ(parsed.command, TargetCommand::kRun) << parsed.error;
  EXPECT_EQ(parsed.options.probeUntilAnswered, GetParam().untilAnswered);
}

// The default depends on the kind of link: true with --pty-link, false with --device. Either
// option overrides it, so the parser has to know whether one was given at all. In the last case
// both are given and --probe-once, the later one, holds.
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
  // The size stays unset here; the parser accepts --expect in its place and leaves the value to be
  // found later, without looking into the file.
  EXPECT_FALSE(parsed.options.size);
  EXPECT_TRUE(parsed.options.probeUntilAnswered);
  EXPECT_EQ(parsed.options.block, 4096);
  EXPECT_EQ(ParseTargetArgs({"--device", "d", "--pty-link", "p", "--size", "1"}).error,
            "give either --device or --pty-link");
}

TEST(ParseTargetArgs, LongNamesByAStartNoOtherShares) {
  // "--probe-o" is just long enough to part --probe-once from --probe-until-answered. The bare
  // "--probe" further down stops where the two names still agree and so is ambiguous.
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
  EXPECT_EQ(stray.command, TargetCommand::kBadUsage);
  EXPECT_EQ(stray.error, "unexpected argument stray");
}

// The inputs of one progress text. Sent and size are both plain counts, so mind their order when
// adding a case.
struct ProgressCase {
  std::uint64_t sent, size;
  std::optional<double> rate;
  const char* text;
};

class Progress : public testing::TestWithParam<ProgressCase> {};

TEST_P(Progress, Formats) {
  const auto& c = GetParam();
  EXPECT_EQ(FormatServeProgress(c.sent, c.size, c.rate), c.text);
}

// The percentage is cut, not rounded: 4096 of 60000 is 6.8 % and shows as 6 %. The time left is
// what remains over the rate: 12,000,000 bytes at 2 MB/s give 6 s. When more was sent than the
// size, the percentage stays at 100 and the time left at 0 instead of going below it. A size of
// zero counts as complete, which avoids a division by zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, Progress,
    testing::Values(ProgressCase{0, 1000, std::nullopt, "0/1000 bytes   0%"},
                    // Not measured yet: the bytes alone.
                    ProgressCase{4096, 60000, std::nullopt, "4096/60000 bytes   6%"},
                    ProgressCase{500, 1000, 500, "500/1000 bytes  50%  500 B/s  1 s left"},
                    ProgressCase{4000000, 16000000, 2e6,
                                 "4000000/16000000 bytes  25%  2.0 MB/s  6 s left"},
                    // Repeated blocks count again: the total passes the size.
                    ProgressCase{1500, 1000, 1500, "1500/1000 bytes 100%  1.5 kB/s  0 s left"},
                    ProgressCase{0, 0, std::nullopt, "0/0 bytes 100%"}));

struct RateCase {
  double bytesPerSecond;
  const char* text;
};

class RateText : public testing::TestWithParam<RateCase> {};

TEST_P(RateText, KeepsThreeFiguresOrSoInTheUnitThatFits) {
  EXPECT_EQ(FormatRate(GetParam().bytesPerSecond), GetParam().text);
}

// The unit is chosen by the rounded figure, not the raw one. 999.6 would print as 1000 B/s, so it
// moves up to 1.0 kB/s, and 999960 would print as 1000.0 kB/s, so it becomes 1.0 MB/s; 999949
// still rounds to 999.9 and stays. Units are decimal: 33554432 gives 33.6 MB/s.
INSTANTIATE_TEST_SUITE_P(
    Cases, RateText,
    testing::Values(RateCase{0, "0 B/s"}, RateCase{11, "11 B/s"}, RateCase{999.4, "999 B/s"},
                    RateCase{999.6, "1.0 kB/s"}, RateCase{11520, "11.5 kB/s"},
                    RateCase{99999, "100.0 kB/s"}, RateCase{999949, "999.9 kB/s"},
                    RateCase{999960, "1.0 MB/s"}, RateCase{33554432, "33.6 MB/s"}));

// Every text vorn-serve wrote, split at the redraws and line ends.
std::vector<std::string> Pieces(const std::string& text) {
  std::vector<std::string> pieces;
  std::string piece;
  for (char c : text) {
    if (c == '\r' || c == '\n') {
      // Two breaks in a row, such as a line end followed by a redraw, leave no empty piece, so the
      // tests can count on the index of each text.
      if (!piece.empty()) pieces.push_back(piece);
      piece.clear();
    } else {
      piece += c;
    }
  }
  // Keeps a last text that no break follows, such as a progress line still being drawn.
  if (!piece.empty()) pieces.push_back(piece);
  return pieces;
}

// A FILE that writes into memory.
class MemoryFile {
 public:
  MemoryFile() = default;
  // The stream is closed first because closing it still writes to the buffer. The buffer of
  // open_memstream belongs to the caller, so it has to be freed separately.
  ~MemoryFile() {
    std::fclose(file_);
    std::free(buffer_);
  }
  // A copy would close the same stream and free the same buffer a second time.
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  std::FILE* File() const { return file_; }
  std::string Text() {
    // The buffer pointer and the length are brought up to date only by a flush or a close. Without
    // this the string could be built from old values, and a buffer that has grown may have moved.
    std::fflush(file_);
    return std::string(buffer_, length_);
  }

 private:
  char* buffer_ = nullptr;
  std::size_t length_ = 0;
  // Declared last because it is given the addresses of the two members above. Were they
  // initialised after it, they could overwrite what the stream had put there.
  std::FILE* file_ = open_memstream(&buffer_, &length_);
};

class ServeReportTest : public testing::Test {
 protected:
  ServeReport::Now FakeClock() {
    // Reads now_ anew at each call, so a test moves time by adding to it and no test has to sleep.
    // The function holds a pointer to the fixture, which outlives the reports made inside the
    // tests.
    return [this] { return now_; };
  }
  ServeReport::Clock::time_point now_{};
};

// 115200 bit/s with 8N1 carries 11,520 bytes a second: one 4096-byte block every 0.356 s.
TEST_F(ServeReportTest, RateIsTheBytesAfterTheFirstBlockOverTheTimeSinceIt) {
  constexpr std::uint64_t kBlock = 4096, kSize = 15 * kBlock;
  // 4096 x 10^9 / 11520 is 355,555,555 ns. Multiplying before dividing keeps the precision, and
  // the product fits easily in 64 bits.
  const auto blockTime = std::chrono::nanoseconds(kBlock * 1'000'000'000 / 11520);
  MemoryFile out;
  ServeReport report(out.File(), true, false, kSize, FakeClock());
  report.Start();
  // These seconds must appear neither in the rate nor in the total: measuring begins with the
  // first block reported, not with Start.
  now_ += std::chrono::seconds(3);  // the target takes its time to begin
  for (std::uint64_t sent = kBlock; sent <= kSize; sent += kBlock) {
    now_ += blockTime;
    report.Update(sent);
  }
  report.Finish(true);

  const std::vector<std::string> pieces = Pieces(out.Text());
  // Guards the fixed indexes below, and shows the whole output if there are too few pieces.
  ASSERT_GE(pieces.size(), 4u) << out.Text();
  EXPECT_EQ(pieces[1], "4096/61440 bytes   6%\033[K");  // after the start's "0/61440"
  EXPECT_EQ(pieces[2], "8192/61440 bytes  13%\033[K");  // one block: not half a second yet
  // Two blocks since the first, 8192 bytes in 0.711 s, give 11520 B/s. The 49152 bytes left would
  // take 4.27 s, which is rounded up to 5.
  EXPECT_EQ(pieces[3], "12288/61440 bytes  20%  11.5 kB/s  5 s left\033[K");
  for (const std::string& piece : pieces) {
    // Texts drawn before a rate was known carry none and are passed over. Those that have one must
    // all agree, since the blocks come at an even pace.
    if (piece.find("B/s") == std::string::npos) continue;
    EXPECT_NE(piece.find("11.5 kB/s"), std::string::npos) << piece;
  }
  // 14 blocks after the first take 14 x 0.3556 = 4.98 s. The piece begins with the clearing
  // sequence because the carriage return before it was used up by the split.
  EXPECT_EQ(pieces.back(), "\033[Kvorn-serve: served 61440/61440 bytes in 4.98 s (11.5 kB/s)");
}

TEST_F(ServeReportTest, SummaryEndsTheLineOnATerminalAsOffIt) {
  for (bool terminal : {true, false}) {
    SCOPED_TRACE(terminal ? "terminal" : "pipe");
    MemoryFile out;
    ServeReport report(out.File(), terminal, false, 100, FakeClock());
    report.Start();
    // The first report starts the measuring; its 50 bytes are not part of the rate.
    report.Update(50);
    now_ += std::chrono::seconds(1);
    report.Update(100);
    // Time passes between the last bytes and the end. It counts in the 1.25 s of the summary but
    // not in the rate: 50 bytes in 1 s are 50 B/s, where dividing by 1.25 s would give 40.
    now_ += std::chrono::milliseconds(250);
    report.Finish(true);
    const std::string written = out.Text();
    const std::string summary = "vorn-serve: served 100/100 bytes in 1.25 s (50 B/s)\n";
    // Keeps the subtraction below from going under zero, which for an unsigned size would be a
    // huge offset.
    ASSERT_GE(written.size(), summary.size()) << written;
    EXPECT_EQ(written.substr(written.size() - summary.size()), summary) << written;
    // On a terminal the progress line is cleared first, so the summary stands alone.
    if (terminal) {
      EXPECT_NE(written.find("\r\033[K" + summary), std::string::npos) << written;
    }
  }
}

TEST_F(ServeReportTest, SingleBlockGivesNoRate) {
  // One block's bytes left before its report: there is nothing to measure a rate over.
  MemoryFile out;
  ServeReport report(out.File(), false, false, 4096, FakeClock());
  report.Start();
  report.Update(4096);
  now_ += std::chrono::seconds(2);
  report.Update(4096);  // the report after the port closed: no new bytes
  report.Finish(true);
  // The whole output is compared, so this also shows that nothing but the summary is written when
  // the output is not a terminal. The rate is left out altogether instead of being shown as 0 B/s.
  EXPECT_EQ(out.Text(), "vorn-serve: served 4096/4096 bytes in 2.00 s\n");
}

// Blocks sent twice (after a re-plug) used to make it "served 265536/200000 bytes".
TEST_F(ServeReportTest, RepeatedBlocksGiveTheBytesCoveredAndSent) {
  MemoryFile out;
  ServeReport report(out.File(), false, false, 200000, FakeClock());
  report.Start();
  report.Update(4096);
  now_ += std::chrono::seconds(2);
  report.Update(265536);
  // Gives the distinct bytes, as against the total sent that Update reports. It has to come before
  // Finish, which writes the summary from both. The rate counts repeats, as they took time on the
  // line too: (265536 - 4096) / 2 s = 130720 B/s.
  report.Covered(200000);
  report.Finish(true);
  EXPECT_EQ(out.Text(),
            "vorn-serve: served 200000 of 200000 bytes covered, 265536 sent, in 2.00 s "
            "(130.7 kB/s)\n");
}

TEST(ResultText, JsonHasTheFigures) {
  sim::TargetDownloadResult r;
  r.ok = false;
  r.bytes = 16777216;
  r.blocks = 4096;
  r.seconds = 0.5;
  r.throughput = 33554432;
  r.turnaroundP50 = 0.0001;
  r.turnaroundP99 = 0.0003;
  r.turnaroundMax = 0.002;
  r.mismatches = 2;
  r.error = "say \"no\"";
  // The second argument is the block size, which the result does not carry itself. Numbers are
  // written plainly, 33554432 and 0.0001 without an exponent, times are in seconds, and quotes in
  // the error are escaped so that the line stays valid JSON.
  EXPECT_EQ(ResultJson(r, 4096),
            "{\"ok\":false,\"bytes\":16777216,\"blocks\":4096,\"block\":4096,\"seconds\":0.5,"
            "\"throughput\":33554432,\"turnaround\":{\"p50\":0.0001,\"p99\":0.0003,\"max\":0.002},"
            "\"mismatches\":2,\"error\":\"say \\\"no\\\"\"}");
}

TEST(ResultText, LineGivesASerialLinesRateInKilobytes) {
  sim::TargetDownloadResult r;
  r.ok = true;
  r.bytes = 61440;
  r.blocks = 15;
  r.seconds = 5.333;
  r.throughput = 11520;
  r.turnaroundP50 = 0.356;
  r.turnaroundP99 = 0.357;
  r.turnaroundMax = 0.36;
  // The text for people turns the turnaround times from seconds into milliseconds, 0.356 into
  // 356.00 ms, whereas the JSON keeps seconds.
  EXPECT_EQ(ResultLine(r),
            "received 61440 bytes in 15 blocks, 5.33 s (11.5 kB/s); turnaround p50 356.00 ms, "
            "p99 357.00 ms, max 360.00 ms");
}

TEST(ResultText, OneOfManyBoardsIsNumbered) {
  sim::TargetDownloadResult r;
  r.ok = true;
  r.bytes = 10;
  r.blocks = 1;
  // Searching backwards from position 0 can match at the very start alone, so a result of 0 means
  // "begins with". The board number comes first, and it is there only when a board is passed: the
  // two tests above give none and expect none.
  EXPECT_EQ(ResultJson(r, 16, 3).rfind("{\"board\":3,\"ok\":true,\"bytes\":10,", 0), 0u);
  EXPECT_EQ(ResultLine(r, 3).rfind("board 3: received 10 bytes in 1 blocks", 0), 0u);
}

// --- the serial list, from recorded device data -----------------------------------------

std::vector<SerialDeviceEntry> RecordedMachine() {
  // The recordings are found from the source directory, so the test does not depend on where it is
  // started or on the devices of the machine it runs on.
  testing_support::RecordedDeviceDatabase database(
      testing_support::ReadRecordings(VORN_SOURCE_DIR "/tests/tools/data/udev"));
  // The database is gone once this returns, so the entries have to own their strings and not refer
  // back to it.
  return SerialDevicesIn(database);
}

// Placeholder 8250 ports and virtual ttys are left out; the rest is sorted by path, with the
// nearest USB device's ids and strings (not the root hub's) and the module's driver name.
TEST(SerialList, RecordedMachineListsEachPortWithWhatItSaysItIs) {
  // A field the device does not give has no line at all: the first FTDI port above 0 has no serial
  // number and the ch341 one has no maker, although its by-id name starts with the vendor id. The
  // long remark on the latency timer belongs to 16 ms; at 1 ms the value stands alone.
  EXPECT_EQ(FormatSerialDevices(RecordedMachine()),
            "/dev/ttyACM0  cdc_acm\n"
            "  usb id         2e8a:000a\n"
            "  maker          Raspberry Pi\n"
            "  product        Pico\n"
            "  serial number  E660583883524B2A\n"
            "  by-id          /dev/serial/by-id/usb-Raspberry_Pi_Pico_E660583883524B2A-if00\n"
            "  by-path        /dev/serial/by-path/pci-0000:00:14.0-usb-0:7:1.0\n"
            "/dev/ttyS0  serial\n"
            "/dev/ttyUSB0  ftdi_sio\n"
            "  usb id         0403:6001\n"
            "  maker          FTDI\n"
            "  product        FT232R USB UART\n"
            "  serial number  A50285BI\n"
            "  by-id          /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0\n"
            "  by-path        /dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0\n"
            "  latency timer  16 ms: each request can wait that long in the adapter; vorn asks "
            "the driver for 1 ms while the port is open, and vorn's udev rule makes 1 ms the "
            "adapter's default\n"
            "/dev/ttyUSB1  ftdi_sio\n"
            "  usb id         0403:6010\n"
            "  maker          FTDI\n"
            "  product        Dual RS232-HS\n"
            "  by-id          /dev/serial/by-id/usb-FTDI_Dual_RS232-HS-if01-port0\n"
            "  by-path        /dev/serial/by-path/pci-0000:00:14.0-usb-0:3:1.1-port0\n"
            "  latency timer  1 ms\n"
            "/dev/ttyUSB2  cp210x\n"
            "  usb id         10c4:ea60\n"
            "  maker          Silicon Labs\n"
            "  product        CP2102 USB to UART Bridge Controller\n"
            "  serial number  0001\n"
            "  by-id          /dev/serial/by-id/"
            "usb-Silicon_Labs_CP2102_USB_to_UART_Bridge_Controller_0001-if00-port0\n"
            "  by-path        /dev/serial/by-path/pci-0000:00:14.0-usb-0:4:1.0-port0\n"
            "/dev/ttyUSB3  ch341\n"
            "  usb id         1a86:7523\n"
            "  product        USB Serial\n"
            "  by-id          /dev/serial/by-id/usb-1a86_USB_Serial-if00-port0\n"
            "  by-path        /dev/serial/by-path/pci-0000:00:14.0-usb-0:5:1.0-port0\n"
            "/dev/ttyUSB4  pl2303\n"
            "  usb id         067b:2303\n"
            "  maker          Prolific Technology Inc.\n"
            "  product        USB-Serial Controller\n"
            "  by-id          /dev/serial/by-id/"
            "usb-Prolific_Technology_Inc._USB-Serial_Controller-if00-port0\n"
            "  by-path        /dev/serial/by-path/pci-0000:00:14.0-usb-0:6:1.0-port0\n");
}

TEST(SerialList, JsonHasEveryFieldForEveryDeviceAndNullForWhatIsUnknown) {
  std::vector<SerialDeviceEntry> all = RecordedMachine();
  // Guards the two indexes below. The seven are ttyACM0, ttyS0 and ttyUSB0 to ttyUSB4, in path
  // order.
  ASSERT_EQ(all.size(), 7u);
  std::vector<SerialDeviceEntry> two = {all[1], all[2]};  // ttyS0, ttyUSB0
  // Puts both characters that JSON strings must escape into one field.
  two[1].product = "Quote\" and \\ back";
  // ttyS0 has no USB device behind it, so it shows the empty case of every USB field: null for
  // single values, but an empty list for the links, so a reader can loop over those without a
  // check. The latency timer is a number, while the ids are strings, which keeps the leading zero
  // of 0403.
  EXPECT_EQ(FormatSerialDevicesJson(two),
            "[\n"
            " {\"path\": \"/dev/ttyS0\", \"by_id\": [], \"by_path\": [], \"driver\": \"serial\", "
            "\"vendor_id\": null, \"product_id\": null, \"manufacturer\": null, \"product\": null, "
            "\"serial\": null, \"latency_timer_ms\": null},\n"
            " {\"path\": \"/dev/ttyUSB0\", "
            "\"by_id\": [\"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0\"], "
            "\"by_path\": [\"/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0\"], "
            "\"driver\": \"ftdi_sio\", \"vendor_id\": \"0403\", \"product_id\": \"6001\", "
            "\"manufacturer\": \"FTDI\", \"product\": \"Quote\\\" and \\\\ back\", "
            "\"serial\": \"A50285BI\", \"latency_timer_ms\": 16}\n"
            "]\n");
  // No devices still give a valid document, an empty list on one line.
  EXPECT_EQ(FormatSerialDevicesJson({}), "[]\n");
}

// The database of this machine, through libudev, against sysfs itself: every tty is there
// with its node, and those with a device behind them have parents. Nothing is opened.
TEST(SystemDeviceDatabase, HasEveryTtyOfSysfsWithItsNode) {
  // Indexed by name because the database and the directory need not list the ttys in the same
  // order.
  std::map<std::string, tools::TtyRecord> byName;
  for (auto& tty : SystemDeviceDatabase()->Ttys()) byName[tty.tty.sysName] = tty;
  std::error_code error;
  // Opened with an error code, so a machine without this directory gives an empty loop instead of
  // an exception. The check runs from sysfs to the database; a tty known to the database alone
  // would go unnoticed.
  for (const auto& entry : fs::directory_iterator("/sys/class/tty", error)) {
    const std::string name = entry.path().filename().string();
    // Must come before the lookups below: the map's operator[] would add an empty record for a
    // name that is missing, and the failures would then be about its blank fields.
    ASSERT_EQ(byName.count(name), 1u) << name;
    EXPECT_EQ(byName[name].devNode, "/dev/" + name);
    EXPECT_EQ(byName[name].tty.subsystem, "tty");
    // Checks both directions at once: parents exist exactly when sysfs has a device entry for the
    // tty, so virtual ones must have none.
    EXPECT_EQ(byName[name].parents.empty(), !fs::exists(entry.path() / "device", error)) << name;
  }
}

}  // namespace
}  // namespace vorn::tools
