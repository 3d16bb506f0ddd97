// What vorn-serve prints while it serves one port: the progress line, its rate, the summary.
#include "vorn-serve/serve_report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "common/cli_text.h"

namespace vorn::tools {
namespace {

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
      if (!piece.empty()) pieces.push_back(piece);
      piece.clear();
    } else {
      piece += c;
    }
  }
  if (!piece.empty()) pieces.push_back(piece);
  return pieces;
}

// A FILE that writes into memory.
class MemoryFile {
 public:
  MemoryFile() = default;
  ~MemoryFile() {
    std::fclose(file_);
    std::free(buffer_);
  }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  std::FILE* File() const { return file_; }
  std::string Text() {
    std::fflush(file_);
    return std::string(buffer_, length_);
  }

 private:
  char* buffer_ = nullptr;
  std::size_t length_ = 0;
  std::FILE* file_ = open_memstream(&buffer_, &length_);
};

class ServeReportTest : public testing::Test {
 protected:
  ServeReport::Now FakeClock() {
    return [this] { return now_; };
  }
  ServeReport::Clock::time_point now_{};
};

// 115200 bit/s with 8N1 carries 11,520 bytes a second: one 4096-byte block every 0.356 s.
TEST_F(ServeReportTest, RateIsTheBytesAfterTheFirstBlockOverTheTimeSinceIt) {
  constexpr std::uint64_t kBlock = 4096, kSize = 15 * kBlock;
  const auto blockTime = std::chrono::nanoseconds(kBlock * 1'000'000'000 / 11520);
  MemoryFile out;
  ServeReport report(TextToFile(out.File()), true, false, kSize, FakeClock());
  report.Start();
  now_ += std::chrono::seconds(3);  // the target takes its time to begin
  for (std::uint64_t sent = kBlock; sent <= kSize; sent += kBlock) {
    now_ += blockTime;
    report.Update(sent);
  }
  report.Finish(true);

  const std::vector<std::string> pieces = Pieces(out.Text());
  ASSERT_GE(pieces.size(), 4u) << out.Text();
  EXPECT_EQ(pieces[1], "4096/61440 bytes   6%\033[K");  // after the start's "0/61440"
  EXPECT_EQ(pieces[2], "8192/61440 bytes  13%\033[K");  // one block: not half a second yet
  EXPECT_EQ(pieces[3], "12288/61440 bytes  20%  11.5 kB/s  5 s left\033[K");
  for (const std::string& piece : pieces) {
    if (piece.find("B/s") == std::string::npos) continue;
    EXPECT_NE(piece.find("11.5 kB/s"), std::string::npos) << piece;
  }
  EXPECT_EQ(pieces.back(), "\033[Kvorn-serve: served 61440/61440 bytes in 4.98 s (11.5 kB/s)");
}

TEST_F(ServeReportTest, SummaryEndsTheLineOnATerminalAsOffIt) {
  for (bool terminal : {true, false}) {
    SCOPED_TRACE(terminal ? "terminal" : "pipe");
    MemoryFile out;
    ServeReport report(TextToFile(out.File()), terminal, false, 100, FakeClock());
    report.Start();
    report.Update(50);
    now_ += std::chrono::seconds(1);
    report.Update(100);
    now_ += std::chrono::milliseconds(250);
    report.Finish(true);
    const std::string written = out.Text();
    const std::string summary = "vorn-serve: served 100/100 bytes in 1.25 s (50 B/s)\n";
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
  ServeReport report(TextToFile(out.File()), false, false, 4096, FakeClock());
  report.Start();
  report.Update(4096);
  now_ += std::chrono::seconds(2);
  report.Update(4096);  // the report after the port closed: no new bytes
  report.Finish(true);
  EXPECT_EQ(out.Text(), "vorn-serve: served 4096/4096 bytes in 2.00 s\n");
}

// Blocks sent twice (after a re-plug) used to make it "served 265536/200000 bytes".
TEST_F(ServeReportTest, RepeatedBlocksGiveTheBytesCoveredAndSent) {
  MemoryFile out;
  ServeReport report(TextToFile(out.File()), false, false, 200000, FakeClock());
  report.Start();
  report.Update(4096);
  now_ += std::chrono::seconds(2);
  report.Update(265536);
  report.Covered(200000);
  report.Finish(true);
  EXPECT_EQ(out.Text(),
            "vorn-serve: served 200000 of 200000 bytes covered, 265536 sent, in 2.00 s "
            "(130.7 kB/s)\n");
}

struct ShownCase {
  std::string text, shown;
};

class TerminalTexts : public testing::TestWithParam<ShownCase> {};

TEST_P(TerminalTexts, EscapeControlsAndBytesThatAreNotUtf8) {
  EXPECT_EQ(TerminalText(GetParam().text), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TerminalTexts,
    testing::Values(ShownCase{"/dev/ttyUSB0", "/dev/ttyUSB0"}, ShownCase{"a\x1b[2Jb", "a\\x1b[2Jb"},
                    ShownCase{"one\ntwo", "one\\ntwo"}, ShownCase{"tab\tcr\r", "tab\\tcr\\r"},
                    ShownCase{"a\xff", "a\\xff"}, ShownCase{"del\x7f", "del\\x7f"},
                    ShownCase{"pr\xc3\xbc"
                              "fung",
                              "pr\xc3\xbc"
                              "fung"},                          // UTF-8 kept
                    ShownCase{"\xe2\x82", "\\xe2\\x82"},        // cut short
                    ShownCase{"csi\xc2\x9b", "csi\\xc2\\x9b"},  // a C1 control
                    ShownCase{std::string("nul\0x", 5), "nul\\x00x"},
                    ShownCase{"C:\\COM3", "C:\\COM3"}));  // a backslash stays

// One port's warnings: escaped, and the same one within a second folded into a count that
// the next report after the second, or the end, says.
TEST_F(ServeReportTest, RepeatedWarningsAreFoldedAndNamesEscaped) {
  MemoryFile out;
  ServeReport report(TextToFile(out.File()), false, false, 100, FakeClock());
  for (int i = 0; i < 50; ++i) {
    report.Warn("Ooops");
    now_ += std::chrono::milliseconds(5);
  }
  report.Warn("cannot write to the log a\nb");
  now_ += std::chrono::seconds(1);
  report.Update(10);
  report.Warn("Ooops");
  report.Warn("Ooops");
  report.Finish(false);
  report.Close(2);
  EXPECT_EQ(out.Text(),
            "vorn-serve: warning: Ooops\n"
            "vorn-serve: warning: cannot write to the log a\\nb\n"
            "vorn-serve: warning: Ooops (repeated 49 times)\n"
            "vorn-serve: warning: Ooops\n"
            "vorn-serve: warning: Ooops (repeated 1 time)\n"
            "vorn-serve: 2 log records lost\n");
}

}  // namespace
}  // namespace vorn::tools
