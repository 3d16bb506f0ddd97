// The requests that cover a file, and how they go around ranges never to be asked for.
#include <gtest/gtest.h>

#include "sim/target_download.h"

namespace vorn::sim {
namespace {

struct PlanCase {
  // Becomes part of the test's name, so it has to be unique and made of letters and digits only.
  const char* name;
  std::uint32_t size;
  std::uint16_t block;
  std::vector<ByteRange> skip;
  std::vector<BlockRequest> requests;
  // Counts bytes of the file, each once, however many skip ranges cover it.
  std::uint64_t skipped;
};

class RequestPlanCases : public testing::TestWithParam<PlanCase> {};

TEST_P(RequestPlanCases, AskForExactlyWhatIsNotSkipped) {
  const PlanCase& c = GetParam();
  RequestPlan plan(c.size, c.block, c.skip);
  std::vector<BlockRequest> requests;
  while (std::optional<BlockRequest> request = plan.Next()) {
    requests.push_back(*request);
    // Stops a plan that never ends. A case may therefore expect at most 99 requests.
    ASSERT_LT(requests.size(), 100u) << "no end";
  }
  EXPECT_EQ(requests, c.requests);
  EXPECT_EQ(plan.Skipped(), c.skipped);
}

// In "Middle" the second block is cut to 904 bytes to stop at 5000, and the next starts at 5100
// with full length, so blocks do not return to multiples of 4096. In "Tail" the range reaches
// 14000 but only 9000 to 9999 lie in the file, hence 1000 skipped. "UnorderedAndOverlapping"
// merges 100 to 349 with 300 to 399 and skips 300 bytes, not 350. In the last case offset plus
// length is exactly 0xFFFFFFFF, the most 32 bits can hold.
INSTANTIATE_TEST_SUITE_P(
    Cases, RequestPlanCases,
    testing::Values(
        // The last block runs past the end, into the host's filler.
        PlanCase{"Whole", 10000, 4096, {}, {{0, 4096}, {4096, 4096}, {8192, 4096}}, 0},
        PlanCase{"Empty", 0, 4096, {}, {}, 0},
        PlanCase{"Middle",
                 10000,
                 4096,
                 {{5000, 100}},
                 {{0, 4096}, {4096, 904}, {5100, 4096}, {9196, 4096}},
                 100},
        PlanCase{"Start", 10000, 4096, {{0, 4096}}, {{4096, 4096}, {8192, 4096}}, 4096},
        PlanCase{"Tail", 10000, 4096, {{9000, 5000}}, {{0, 4096}, {4096, 4096}, {8192, 808}}, 1000},
        PlanCase{"OnABlockEdge", 3000, 1000, {{1000, 1000}}, {{0, 1000}, {2000, 1000}}, 1000},
        PlanCase{"UnorderedAndOverlapping",
                 1000,
                 1000,
                 {{300, 100}, {100, 250}},
                 {{0, 100}, {400, 1000}},
                 300},
        PlanCase{"Adjacent", 400, 1000, {{100, 50}, {150, 50}}, {{0, 100}, {200, 1000}}, 100},
        PlanCase{"Two", 10, 4, {{1, 1}, {6, 2}}, {{0, 1}, {2, 4}, {8, 4}}, 3},
        PlanCase{"Everything", 5000, 4096, {{0, 6000}}, {}, 5000},
        PlanCase{"PastTheEnd", 100, 64, {{200, 5}}, {{0, 64}, {64, 64}}, 0},
        PlanCase{"AtTheTopOfTheOffsets",
                 0xFFFFFFFF,
                 0xFFFF,
                 {{0, 0xFFFF0000}},
                 {{0xFFFF0000, 0xFFFF}},
                 0xFFFF0000}),
    [](const auto& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace vorn::sim
