// The line settings and time-outs made from the setting texts.
#include "serial/line_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace vorn {
namespace {

using platform::DCB;

// A record as a device might report it, with every field set to something recognisable.
DCB Reported() {
  DCB d;
  d.DCBlength = 28;
  d.BaudRate = 1234;
  d.ByteSize = 7;
  d.Parity = platform::SPACEPARITY;
  d.StopBits = platform::TWOSTOPBITS;
  // The two directions differ on purpose. The flow indexes 0 to 3 set both to 0 or both to 1, so
  // finding 1 and 0 afterwards shows that neither was touched.
  d.fOutX = 1;
  d.fInX = 0;
  // None of the indexes 0 to 3 gives this value, so it survives only where RTS control is left
  // alone.
  d.fRtsControl = platform::RTS_CONTROL_HANDSHAKE;
  // These characters and the limits below differ from the 0x11, 0x13 and 100 that software flow
  // control sets, so a kept value can be told from a written one.
  d.XonChar = 0x21;
  d.XoffChar = 0x23;
  d.XonLim = 7;
  d.XoffLim = 9;
  // Not zero, like EofChar below, so that clearing them shows.
  d.fNull = 1;
  d.EofChar = 0x1A;
  d.fOutxCtsFlow = 1;
  d.fOutxDsrFlow = 1;
  d.fDsrSensitivity = 1;
  d.fAbortOnError = 1;
  d.fDtrControl = platform::DTR_CONTROL_DISABLE;
  return d;
}

// Starts from a new Reported() record on each call, so no case sees another's changes, and an
// expected value equal to the reported one means that the field was kept.
DCB Applied(const std::string& dataBits, const std::string& parity, const std::string& stopBits,
            int flow) {
  DCB d = Reported();
  ApplyLineSettings(d, 9600, dataBits, parity, stopBits, flow);
  return d;
}

struct ParityCase {
  std::string text;
  platform::BYTE parity;
};

class ParityText : public testing::TestWithParam<ParityCase> {};

// Only the first letter counts, so "E" and "Even" agree. A text that is not recognised is no
// error: "even" leaves the SPACEPARITY that Reported() put there.
TEST_P(ParityText, MapsByFirstCapitalLetter) {
  EXPECT_EQ(Applied("8", GetParam().text, "1", 0).Parity, GetParam().parity);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ParityText,
    testing::Values(ParityCase{"Even", platform::EVENPARITY}, ParityCase{"E", platform::EVENPARITY},
                    ParityCase{"Odd", platform::ODDPARITY}, ParityCase{"None", platform::NOPARITY},
                    ParityCase{"Mark", platform::MARKPARITY},
                    ParityCase{"Space", platform::SPACEPARITY},
                    // Lower case, other letters and an empty text keep what the device had.
                    ParityCase{"even", platform::SPACEPARITY},
                    ParityCase{"X", platform::SPACEPARITY}, ParityCase{"", platform::SPACEPARITY}));

struct StopBitsCase {
  std::string text;
  platform::BYTE stopBits;
};

class StopBitsText : public testing::TestWithParam<StopBitsCase> {};

// The length decides first. A single character is one stop bit for "1" and two for "2" or "3"; the
// other lengths tested give one and a half, so "10" does too although it begins with 1, and so
// does the empty text.
TEST_P(StopBitsText, MapsByLengthAndFirstCharacter) {
  EXPECT_EQ(Applied("8", "N", GetParam().text, 0).StopBits, GetParam().stopBits);
}

INSTANTIATE_TEST_SUITE_P(Texts, StopBitsText,
                         testing::Values(StopBitsCase{"1", platform::ONESTOPBIT},
                                         StopBitsCase{"2", platform::TWOSTOPBITS},
                                         StopBitsCase{"3", platform::TWOSTOPBITS},
                                         StopBitsCase{"1.5", platform::ONE5STOPBITS},
                                         StopBitsCase{"", platform::ONE5STOPBITS},
                                         StopBitsCase{"10", platform::ONE5STOPBITS}));

struct DataBitsCase {
  std::string text;
  platform::BYTE byteSize;
};

class DataBitsText : public testing::TestWithParam<DataBitsCase> {};

// Leading blanks and trailing letters are ignored, so " 7bits" gives 7. The number is cut to a
// byte: 264 - 256 = 8. Unlike the parity, a text without a number does not keep the reported 7 but
// gives 0.
TEST_P(DataBitsText, TakesTheLeadingNumberLow8Bits) {
  EXPECT_EQ(Applied(GetParam().text, "N", "1", 0).ByteSize, GetParam().byteSize);
}

INSTANTIATE_TEST_SUITE_P(Texts, DataBitsText,
                         testing::Values(DataBitsCase{"8", 8}, DataBitsCase{"4", 4},
                                         DataBitsCase{" 7bits", 7}, DataBitsCase{"", 0},
                                         DataBitsCase{"x", 0}, DataBitsCase{"264", 8}));

// One row holds the flow index and what the record must contain after it is applied to Reported().
// Values such as 0x21, 0x23, 7 and 9 are the reported ones, so they stand for "not changed".
struct FlowCase {
  int index;
  platform::DWORD outX, inX, rts;
  char xon, xoff;
  platform::WORD xonLim, xoffLim;
  platform::DWORD watched;  // fOutxCtsFlow, fOutxDsrFlow, fDsrSensitivity, fAbortOnError
};

class FlowControlIndex : public testing::TestWithParam<FlowCase> {};

TEST_P(FlowControlIndex, SetsTheFlowFields) {
  const FlowCase& c = GetParam();
  DCB d = Applied("8", "N", "1", c.index);
  EXPECT_EQ(d.fOutX, c.outX);
  EXPECT_EQ(d.fInX, c.inX);
  EXPECT_EQ(d.fRtsControl, c.rts);
  EXPECT_EQ(d.XonChar, c.xon);
  EXPECT_EQ(d.XoffChar, c.xoff);
  EXPECT_EQ(d.XonLim, c.xonLim);
  EXPECT_EQ(d.XoffLim, c.xoffLim);
  EXPECT_EQ(d.fNull, 0u);  // for every index
  EXPECT_EQ(d.EofChar, 0);
  // Another program's handshake stays only where no flow control is chosen.
  EXPECT_EQ(d.fOutxCtsFlow, c.watched);
  EXPECT_EQ(d.fOutxDsrFlow, c.watched);
  EXPECT_EQ(d.fDsrSensitivity, c.watched);
  EXPECT_EQ(d.fAbortOnError, c.watched);
}

// The index works like two switches: 1 turns on XON/XOFF with its characters and limits, 2 turns
// on RTS, and 3 is both. With XON/XOFF off, only its two flags are cleared; the characters and
// limits stay as reported.
INSTANTIATE_TEST_SUITE_P(
    Indexes, FlowControlIndex,
    testing::Values(FlowCase{0, 0, 0, platform::RTS_CONTROL_DISABLE, 0x21, 0x23, 7, 9, 0},
                    FlowCase{1, 1, 1, platform::RTS_CONTROL_DISABLE, 0x11, 0x13, 100, 100, 0},
                    FlowCase{2, 0, 0, platform::RTS_CONTROL_ENABLE, 0x21, 0x23, 7, 9, 0},
                    FlowCase{3, 1, 1, platform::RTS_CONTROL_ENABLE, 0x11, 0x13, 100, 100, 0},
                    // Out of range: the device's own flow settings stay.
                    FlowCase{4, 1, 0, platform::RTS_CONTROL_HANDSHAKE, 0x21, 0x23, 7, 9, 1},
                    FlowCase{-1, 1, 0, platform::RTS_CONTROL_HANDSHAKE, 0x21, 0x23, 7, 9, 1}));

// The speed is stored as the number itself. DTR control and the record length belong to the
// device's record and must come back as they were.
TEST(LineSettings, SpeedGoesInUnchangedAndOtherFieldsStay) {
  DCB d = Reported();
  ApplyLineSettings(d, 256000, "8", "N", "1", 0);
  EXPECT_EQ(d.BaudRate, 256000u);
  EXPECT_EQ(d.fDtrControl, platform::DTR_CONTROL_DISABLE);
  EXPECT_EQ(d.DCBlength, 28u);
}

struct TimeoutCase {
  platform::DWORD speed;
  platform::DWORD multiplier;
};

class WriteTimeout : public testing::TestWithParam<TimeoutCase> {};

// The multiplier is in milliseconds a byte, from a division that drops the fraction: 19200 / 110 =
// 174.5 gives 174, and 19200 / 14400 gives 1. The read fields do not depend on the speed; in the
// Win32 rules this combination returns at once with bytes already received and otherwise waits up
// to 255 ms for the first one.
TEST_P(WriteTimeout, Is19200DividedBySpeed) {
  platform::COMMTIMEOUTS t = PortTimeouts(GetParam().speed);
  EXPECT_EQ(t.WriteTotalTimeoutMultiplier, GetParam().multiplier);
  EXPECT_EQ(t.WriteTotalTimeoutConstant, 0u);
  EXPECT_EQ(t.ReadIntervalTimeout, platform::MAXDWORD);
  EXPECT_EQ(t.ReadTotalTimeoutMultiplier, platform::MAXDWORD);
  EXPECT_EQ(t.ReadTotalTimeoutConstant, 255u);
}

// Above 19200 the division gives 0. With a constant of 0 as well, these values set no limit on a
// write by the Win32 rules; the constant worked out for each write, tested below, supplies one.
INSTANTIATE_TEST_SUITE_P(OfferedSpeeds, WriteTimeout,
                         testing::Values(TimeoutCase{110, 174}, TimeoutCase{300, 64},
                                         TimeoutCase{600, 32}, TimeoutCase{1200, 16},
                                         TimeoutCase{2400, 8}, TimeoutCase{4800, 4},
                                         TimeoutCase{9600, 2}, TimeoutCase{14400, 1},
                                         TimeoutCase{19200, 1}, TimeoutCase{28800, 0},
                                         TimeoutCase{38400, 0}, TimeoutCase{56000, 0},
                                         TimeoutCase{57600, 0}, TimeoutCase{115200, 0},
                                         TimeoutCase{128000, 0}, TimeoutCase{256000, 0}));

struct DeadlineCase {
  std::string name;
  platform::DWORD count, speed;
  platform::BYTE byteSize, parity, stopBits;
  platform::DWORD deadlineMs;
};

class WriteDeadline : public testing::TestWithParam<DeadlineCase> {};

// Twice the wire time of start, data, parity and stop bits, plus 2 s; never below the table.
TEST_P(WriteDeadline, IsTwiceTheWireTimePlusTwoSecondsAndNeverBelowTheTable) {
  const DeadlineCase& c = GetParam();
  DCB line;
  line.BaudRate = c.speed;
  line.ByteSize = c.byteSize;
  line.Parity = c.parity;
  line.StopBits = c.stopBits;
  const platform::COMMTIMEOUTS t = PortTimeouts(c.speed);
  // The time is doubled before it is rounded up. For 65538 bytes of 10 bits at 115200, twice the
  // wire time is 11378.125 ms, so 11379 + 2000 = 13379; doubling the rounded 5690 would give
  // 13380.
  EXPECT_EQ(WriteDeadlineMs(c.count, line, t), c.deadlineMs);
  // Set as the write's constant, the device's count x multiplier + constant is that deadline.
  const std::uint64_t total = std::uint64_t{c.count} * t.WriteTotalTimeoutMultiplier +
                              WriteTimeoutConstant(c.count, line, t);
  // The constant is what the deadline leaves after count x multiplier: 70269 - 65538 = 4731 at
  // 19200. It cannot go below 0, so where the product alone passes the deadline, as with
  // 0xFFFFFFFF bytes at 174 ms, the total is the product. That product needs 64 bits.
  EXPECT_EQ(total, std::max<std::uint64_t>(c.deadlineMs,
                                           std::uint64_t{c.count} * t.WriteTotalTimeoutMultiplier));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, WriteDeadline,
    testing::Values(
        // 65538 bytes, a whole 65535-byte block reply, 10 bits each: 5.69 s on the wire.
        DeadlineCase{"LargestReplyAt115200", 65538, 115200, 8, platform::NOPARITY,
                     platform::ONESTOPBIT, 13379},
        // 34.13 s on the wire; above the table's 65538 ms.
        DeadlineCase{"LargestReplyAt19200", 65538, 19200, 8, platform::NOPARITY,
                     platform::ONESTOPBIT, 70269},
        // 7.5 bits a character: 2 x 8937 s is below 174 ms a byte, so the table holds.
        DeadlineCase{"FiveBitsAt110KeepTheTable", 65538, 110, 5, platform::NOPARITY,
                     platform::ONE5STOPBITS, 11403612},
        DeadlineCase{"ParityAndTwoStopBits", 4, 9600, 8, platform::EVENPARITY,
                     platform::TWOSTOPBITS, 2010},
        DeadlineCase{"PartOfAMillisecondRoundsUp", 3, 256000, 7, platform::ODDPARITY,
                     platform::ONESTOPBIT, 2001},
        DeadlineCase{"NothingToWrite", 0, 115200, 8, platform::NOPARITY, platform::ONESTOPBIT,
                     2000},
        DeadlineCase{"BeyondTheRecordIsCut", 0xFFFFFFFF, 110, 8, platform::NOPARITY,
                     platform::ONESTOPBIT, 0xFFFFFFFE}),
    [](const testing::TestParamInfo<DeadlineCase>& p) { return p.param.name; });

// Only the speed is set at first, so the 10 bits rest on the defaults of a new DCB. Parts of a
// millisecond round up: 655380 bits at 19200 take 34134.375 ms, which gives 34135.
TEST(WireTime, CountsEveryBitOfACharacter) {
  DCB line;
  line.BaudRate = 115200;
  EXPECT_EQ(WireTimeMs(65538, line), 5690u);  // 8N1: 10 bits
  line.BaudRate = 19200;
  EXPECT_EQ(WireTimeMs(65538, line), 34135u);
  // At 1000 bit/s a bit lasts 1 ms, so the result is the number of bits: 100 x (1 start + 8 data +
  // 1 parity + 2 stop) = 1200.
  line.BaudRate = 1000;
  line.Parity = platform::MARKPARITY;
  line.StopBits = platform::TWOSTOPBITS;
  EXPECT_EQ(WireTimeMs(100, line), 1200u);  // 12 bits
}

}  // namespace
}  // namespace vorn
