// The line model: character frames, wire times, and when the pacer lets a frame through.
#include "sim/line_pacing.h"

#include <gtest/gtest.h>

#include <string>

namespace vorn::sim {
namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;

struct FormatCase {
  std::string text;
  bool good;
  unsigned dataBits = 0;
  char parity = 0;
  // Counted in halves so that one and a half stop bits stay a whole number. 5N1.5 is 1 start + 5
  // data + 1.5 stop = 7.5 bits, or 15 halves.
  unsigned halfBits = 0;  // per character
};

class LineFormatText : public testing::TestWithParam<FormatCase> {};

TEST_P(LineFormatText, GivesTheFrameOrIsRefused) {
  const FormatCase& c = GetParam();
  const std::optional<LineFormat> format = ParseLineFormat(c.text);
  ASSERT_EQ(format.has_value(), c.good);
  // A refused text has no format to look into, so the checks below would dereference an empty
  // optional.
  if (!c.good) return;
  EXPECT_EQ(format->dataBits, c.dataBits);
  EXPECT_EQ(format->parity, c.parity);
  EXPECT_EQ(HalfBitsPerCharacter(*format), c.halfBits);
}

// Any parity other than N adds one bit: 8O1 is 1 + 8 + 1 + 1 = 11 bits, 22 halves, and 8S1.5 is
// 11.5 bits, 23 halves. The refused texts show that the match is exact: "8N1.0" and a trailing
// space fail, while a small "e" is accepted and reported as 'E'.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineFormatText,
    testing::Values(FormatCase{"8N1", true, 8, 'N', 20}, FormatCase{"7e1", true, 7, 'E', 20},
                    FormatCase{"8O1", true, 8, 'O', 22}, FormatCase{"8N2", true, 8, 'N', 22},
                    FormatCase{"5N1.5", true, 5, 'N', 15}, FormatCase{"6M2", true, 6, 'M', 20},
                    FormatCase{"8S1.5", true, 8, 'S', 23}, FormatCase{"", false},
                    FormatCase{"4N1", false}, FormatCase{"9N1", false}, FormatCase{"8X1", false},
                    FormatCase{"8N3", false}, FormatCase{"8N1.0", false}, FormatCase{"8N", false},
                    FormatCase{"8N15", false}, FormatCase{"8N1 ", false}));

struct WireCase {
  std::uint32_t speed;
  const char* format;
  std::size_t characters;
  nanoseconds wire;  // rounded up to the nanosecond
};

class WireTimes : public testing::TestWithParam<WireCase> {};

TEST_P(WireTimes, AreTheFrameBitsOverTheSpeed) {
  const WireCase& c = GetParam();
  LinePacing pacing;
  pacing.speed = c.speed;
  // The format is dereferenced unchecked, so every case here needs a text that ParseLineFormat
  // accepts.
  pacing.format = *ParseLineFormat(c.format);
  EXPECT_EQ(WireTime(pacing, c.characters), c.wire);
}

// One 8N1 character is 10 bits, and 10 / 115200 s is 86805.6 ns, which rounds up to 86806. Nine
// take 90 / 115200 s, exactly 781250 ns. Speed 0 stands for an unpaced line and takes no time
// whatever the length.
INSTANTIATE_TEST_SUITE_P(
    Cases, WireTimes,
    testing::Values(WireCase{115200, "8N1", 1, nanoseconds(86'806)},  // 86805.6
                    WireCase{115200, "8N1", 9, nanoseconds(781'250)},
                    WireCase{115200, "8N1", 4099, nanoseconds(355'815'973)},   // 355815972.2
                    WireCase{921600, "8N1", 4099, nanoseconds(44'476'997)},    // 44476996.5
                    WireCase{921600, "8N1", 65538, nanoseconds(711'132'813)},  // 711132812.5
                    WireCase{9600, "7E1", 3, nanoseconds(3'125'000)},
                    WireCase{9600, "5N1.5", 2, nanoseconds(1'562'500)},  // 7.5 bits each
                    WireCase{300, "8O2", 3, nanoseconds(120'000'000)},
                    WireCase{115200, "8N1", 0, nanoseconds(0)},
                    WireCase{0, "8N1", 4099, nanoseconds(0)}));

TEST(LinePacer, HoldsARequestForItsWireTimeAndTheAdapterLatency) {
  LinePacing pacing;
  pacing.speed = 115200;
  pacing.requestLatency = 1ms;
  LinePacer pacer(pacing);
  const LinePacer::Clock::time_point t0{1s};
  const LinePacer::Request request = pacer.SendRequest(t0, 9);
  // sent is when the last bit has left the line, and due adds the adapter's latency on top.
  EXPECT_EQ(request.sent, t0 + 781'250ns);
  EXPECT_EQ(request.due, t0 + 781'250ns + 1ms);
}

TEST(LinePacer, StartsARequestOnlyOnceTheOneBeforeHasLeft) {
  LinePacing pacing;
  pacing.speed = 9600;  // 3 characters: 3.125 ms
  LinePacer pacer(pacing);
  const LinePacer::Clock::time_point t0{1s};
  // The three calls share the pacer's state, so their order matters. The second is asked for at 1
  // ms but starts at 3.125 ms, when the first has left, and ends at 6.25 ms. The third comes at 10
  // ms to an idle line and ends 3.125 ms later.
  EXPECT_EQ(pacer.SendRequest(t0, 3).sent, t0 + 3125us);
  EXPECT_EQ(pacer.SendRequest(t0 + 1ms, 3).sent, t0 + 6250us);    // still on the wire at 1 ms
  EXPECT_EQ(pacer.SendRequest(t0 + 10ms, 3).sent, t0 + 13125us);  // the line was free
}

TEST(LinePacer, CompletesAReplyAfterItsWireTimeAndTheLatency) {
  LinePacing pacing;
  pacing.speed = 921600;
  pacing.replyLatency = 1500us;
  const LinePacer pacer(pacing);
  const LinePacer::Clock::time_point first{2s};
  // 4099 characters are 40990 bits, which take 44476997 ns at 921600 when rounded up. The latency
  // is added after that rounding.
  EXPECT_EQ(pacer.ReplyComplete(first, 4099), first + 44'476'997ns + 1500us);
  EXPECT_EQ(LinePacer().ReplyComplete(first, 4099), first);  // unpaced: at once
}

}  // namespace
}  // namespace vorn::sim
