#include "vorn-serve/download_end.h"

#include <gtest/gtest.h>

#include "vorn-serve/serve_session.h"

namespace vorn::tools {
namespace {

struct EndCase {
  std::string name;
  int outcome;
  bool requireComplete;
  bool complete;  // every byte of the file served
  int exit;
  LogResult result;
  std::optional<std::string> reason;
};

class Ends : public testing::TestWithParam<EndCase> {};

TEST_P(Ends, GiveTheirExitResultAndReason) {
  const EndCase& c = GetParam();
  ServedRanges served(100);
  served.Add(0, c.complete ? 100 : 60);
  DownloadEnd end = JudgeDownloadEnd(c.outcome, c.requireComplete, served);
  EXPECT_EQ(end.exit, c.exit);
  EXPECT_EQ(end.result, c.result);
  EXPECT_EQ(end.reason, c.reason);
}

const std::string kIncomplete =
    "the target ended the download with 60 of 100 bytes of the "
    "file served";

INSTANTIATE_TEST_SUITE_P(
    DownloadEnd, Ends,
    testing::Values(EndCase{"Complete", kServeEnded, true, true, kServeEnded, LogResult::kOk, {}},
                    EndCase{"IncompleteRequired", kServeEnded, true, false, kServeIncomplete,
                            LogResult::kIncomplete, kIncomplete},
                    EndCase{"IncompleteTargetsWordStands",
                            kServeEnded,
                            false,
                            false,
                            kServeEnded,
                            LogResult::kOk,
                            {}},
                    EndCase{"HungUpIsNotIncomplete", kServeHungUp, true, false, kServeHungUp,
                            LogResult::kHungUp, "the device hung up before the end"},
                    EndCase{"Idle", kServeIdle, false, true, kServeIdle, LogResult::kIdle,
                            "the target has been silent too long"},
                    EndCase{"Interrupted", kServeInterrupted, true, false, kServeInterrupted,
                            LogResult::kInterrupted, "interrupted"},
                    EndCase{"DeviceFailed", kServeDeviceFailed, false, false, kServeDeviceFailed,
                            LogResult::kDeviceFailed, "the device failed"}),
    [](const testing::TestParamInfo<EndCase>& p) { return p.param.name; });

TEST(DownloadEnd, AnEmptyFileIsCompleteWithNothingServed) {
  EXPECT_EQ(JudgeDownloadEnd(kServeEnded, true, ServedRanges(0)).exit, kServeEnded);
}

}  // namespace
}  // namespace vorn::tools
