// How the end of a download is judged from the bytes served.
#include <gtest/gtest.h>

#include <cstring>

#include "download/download_service.h"
#include "download/frame_assembler.h"
#include "port/port_session.h"
#include "vorn-serve/serve_session.h"

namespace vorn::tools {
namespace {

// A request handling fed block requests for the ranges given, as a target would ask.
class Judged : public testing::Test {
 protected:
  // The write callback answers n for any block, so a served block counts as fully sent without a
  // port. Members are built in the order they are declared, so queue_ and posting_ must stay above
  // service_, which takes both.
  Judged()
      : service_(
            queue_, [](const std::uint8_t*, platform::DWORD n) { return n; }, posting_) {}

  // The buffer is one byte longer than the file, so a size of 0 still gets an element.
  void Serve(std::uint32_t size, std::initializer_list<ServedRanges::Range> blocks) {
    service_.BeginDownload(std::make_unique<std::uint8_t[]>(size + 1), size);
    for (const auto& [offset, length] : blocks) {
      std::uint8_t frame[kBlockRequestSize];
      RequestFrame{static_cast<std::uint16_t>(length), static_cast<std::uint32_t>(offset)}
          .ToBlockRequest(frame);
      service_.HandleFrame(frame, kBlockRequestSize - 1);
    }
  }

  CByteQueue queue_;
  PostingListener posting_;
  DownloadService service_;
};

TEST_F(Judged, EveryByteServedStandsAsTheTargetSaid) {
  // The first two blocks cover 0 to 99; the third asks for bytes already served and must not upset
  // the verdict.
  Serve(100, {{0, 60}, {60, 40}, {0, 10}});
  EXPECT_FALSE(RequireComplete(service_));
}

TEST_F(Judged, AGapMakesTheEndIncompleteAndSaysHowMuchWasServed) {
  // Bytes 30 to 49 are never asked for. The block at 120 starts past the end and adds nothing, so
  // the count is 30 + 50 = 80.
  Serve(100, {{0, 30}, {50, 50}, {120, 10}});
  std::optional<EndVerdict> verdict = RequireComplete(service_);
  ASSERT_TRUE(verdict);
  EXPECT_EQ(verdict->result, kServeIncomplete);
  EXPECT_EQ(verdict->reason,
            "the target ended the download with 80 of 100 bytes of the file served");
}

TEST_F(Judged, AnEmptyFileIsCompleteWithNothingServed) {
  Serve(0, {});
  EXPECT_FALSE(RequireComplete(service_));
}

}  // namespace
}  // namespace vorn::tools
