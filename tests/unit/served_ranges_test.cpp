// The ranges of a file served so far.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "download/download_service.h"

namespace vorn {
namespace {

using Ranges = std::vector<ServedRanges::Range>;

struct CoverageCase {
  std::string name;
  std::uint64_t fileSize;
  Ranges adds;  // offset, length
  std::uint64_t covered;
  // Unlike adds, these pairs are start and end, with the end not included: in a 100-byte file,
  // {80, 100} is a gap of 20 bytes.
  Ranges missing;
};

class Coverage : public testing::TestWithParam<CoverageCase> {};

TEST_P(Coverage, CountsDistinctBytesAndTheGaps) {
  const CoverageCase& c = GetParam();
  ServedRanges served(c.fileSize);
  // Blocks go in as listed, because the cases differ in order as well as content: Backwards and
  // FillsAHoleExactly depend on it.
  for (const auto& [offset, length] : c.adds) served.Add(offset, length);
  EXPECT_EQ(served.Covered(), c.covered);
  EXPECT_EQ(served.Missing(), c.missing);
  EXPECT_EQ(served.MissingCount(), c.missing.size());
  // A file counts as complete exactly when no gap is left, so the empty file is complete with 0
  // bytes covered.
  EXPECT_EQ(served.Complete(), c.missing.empty());
}

// In OneSpansMany, {5, 60} reaches from 5 to 65 and swallows three earlier ranges, so 60 bytes
// count, not 75. In LargestLengthDoesNotWrap, 50 + UINT64_MAX would wrap to 49 in 64 bits; the
// block must instead be cut at the file's end and cover 50 to 100.
INSTANTIATE_TEST_SUITE_P(
    Adds, Coverage,
    testing::Values(
        CoverageCase{"Nothing", 100, {}, 0, {{0, 100}}},
        CoverageCase{"EmptyFile", 0, {{0, 16}}, 0, {}},
        CoverageCase{"InOrderToTheEnd", 100, {{0, 40}, {40, 40}, {80, 40}}, 100, {}},
        CoverageCase{"InOrderWithAHole", 100, {{0, 30}, {50, 30}}, 60, {{30, 50}, {80, 100}}},
        CoverageCase{"Repeats", 100, {{0, 10}, {0, 10}, {10, 10}, {10, 10}}, 20, {{20, 100}}},
        CoverageCase{"LastBlockAgain", 100, {{0, 10}, {10, 10}, {10, 10}}, 20, {{20, 100}}},
        CoverageCase{"Overlaps", 100, {{0, 10}, {5, 10}, {12, 20}}, 32, {{32, 100}}},
        CoverageCase{"Backwards", 100, {{60, 20}, {40, 20}, {20, 20}, {0, 20}}, 80, {{80, 100}}},
        CoverageCase{"FillsAHoleExactly", 100, {{0, 10}, {20, 10}, {10, 10}}, 30, {{30, 100}}},
        CoverageCase{
            "OneSpansMany", 100, {{10, 5}, {30, 5}, {50, 5}, {5, 60}}, 60, {{0, 5}, {65, 100}}},
        CoverageCase{"InsideAnother", 100, {{10, 50}, {20, 5}}, 50, {{0, 10}, {60, 100}}},
        CoverageCase{"OnlyTheMiddle", 100, {{40, 20}}, 20, {{0, 40}, {60, 100}}},
        CoverageCase{"StraddlesTheEnd", 100, {{90, 128}}, 10, {{0, 90}}},
        CoverageCase{"PastTheEnd", 100, {{100, 10}, {0xFFFFFFF0, 16}}, 0, {{0, 100}}},
        CoverageCase{"LengthZero", 100, {{10, 0}, {0, 0}}, 0, {{0, 100}}},
        CoverageCase{"LargestLengthDoesNotWrap", 100, {{50, UINT64_MAX}}, 50, {{0, 50}}},
        CoverageCase{
            "OutOfOrderThenInOrder", 100, {{50, 10}, {0, 10}, {10, 40}, {60, 40}}, 100, {}}),
    [](const testing::TestParamInfo<CoverageCase>& p) { return p.param.name; });

TEST(ServedRanges, MissingStopsAtTheLimitAndCountsThemAll) {
  ServedRanges served(100);
  // The last block covers 95 to 100, so the tenth and last gap is 90 to 95 and none touches the
  // end.
  for (std::uint64_t at = 5; at < 100; at += 10) served.Add(at, 5);  // 0-5, 10-15, ... missing
  EXPECT_EQ(served.MissingCount(), 10u);
  EXPECT_EQ(served.Missing(3), (Ranges{{0, 5}, {10, 15}, {20, 25}}));
  // A limit of 0 means no ranges at all, not "no limit"; leaving the argument out returns all ten
  // here.
  EXPECT_TRUE(served.Missing(0).empty());
  EXPECT_EQ(served.Missing().size(), 10u);
}

TEST(ServedRanges, ClearForgetsAndTakesTheNewSize) {
  ServedRanges served(100);
  served.Add(0, 100);
  served.Clear(50);
  EXPECT_EQ(served.Covered(), 0u);
  EXPECT_EQ(served.Missing(), (Ranges{{0, 50}}));
  // The block is cut at the new size of 50, which shows the old size of 100 is gone.
  served.Add(0, 100);
  EXPECT_EQ(served.Covered(), 50u);
  // Without an argument the ranges go but the size stays at 50.
  served.Clear();
  EXPECT_EQ(served.FileSize(), 50u);
  EXPECT_EQ(served.Missing(), (Ranges{{0, 50}}));
}

// Random blocks against a byte map of the same file.
TEST(ServedRanges, AgreesWithAByteMapForRandomBlocks) {
  constexpr std::uint64_t kSize = 1000;
  // The fixed seed gives the same blocks on each run, so a failing round can be repeated.
  std::mt19937 pick(12);
  for (int round = 0; round < 50; ++round) {
    ServedRanges served(kSize);
    std::vector<bool> map(kSize);
    for (int i = 0; i < 40; ++i) {
      // Offsets run to 1049 and lengths from 0 to 79, so some blocks are empty, straddle the end
      // or lie wholly past it.
      std::uint64_t offset = pick() % (kSize + 50);
      std::uint64_t length = pick() % 80;
      served.Add(offset, length);
      for (std::uint64_t at = offset; at < offset + length && at < kSize; ++at) map[at] = true;
    }
    Ranges missing;
    std::uint64_t covered = 0;
    for (std::uint64_t at = 0; at < kSize; ++at) {
      if (map[at]) {
        ++covered;
      } else if (!missing.empty() && missing.back().second == at) {
        // A gap's end is exclusive, so an end equal to this byte means the byte continues that
        // gap: unserved bytes 3 and 4 give {3, 4}, then {3, 5}.
        ++missing.back().second;
      } else {
        missing.emplace_back(at, at + 1);
      }
    }
    ASSERT_EQ(served.Covered(), covered) << "round " << round;
    ASSERT_EQ(served.Missing(), missing) << "round " << round;
    ASSERT_EQ(served.MissingCount(), missing.size()) << "round " << round;
  }
}

// 16 MiB in 128-byte blocks, in order: the fast path keeps one range throughout.
TEST(ServedRanges, AWholeFileInOrderIsOneRange) {
  constexpr std::uint64_t kSize = 16u << 20;
  ServedRanges served(kSize);
  // The size is a multiple of 128, so the 131072 blocks meet without overlap and the last ends
  // exactly at the file's end.
  for (std::uint64_t at = 0; at < kSize; at += 128) served.Add(at, 128);
  EXPECT_EQ(served.Covered(), kSize);
  EXPECT_TRUE(served.Missing().empty());
  EXPECT_EQ(served.MissingCount(), 0u);
}

}  // namespace
}  // namespace vorn
