// The whole core without windows: a simulated target on a pty and the port's session (the
// serial port with its watcher, and the request handling), wired by a plain message loop.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "download/frame_assembler.h"
#include "port/port_session.h"
#include "serial/line_settings.h"
#include "sim/pty_pair.h"
#include "sim/target.h"
#include "support/session_wiring.h"

namespace vorn {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

struct Request {
  std::uint32_t offset;
  std::uint16_t length;
};

// Covers the file in random block sizes, then asks for random blocks anywhere, past the end
// of the file and far beyond it included.
std::vector<Request> RandomRequests(std::uint32_t fileSize, std::mt19937& rng) {
  std::vector<Request> requests;
  for (std::uint32_t at = 0; at < fileSize;) {
    auto length = static_cast<std::uint16_t>(rng() % 65536);
    requests.push_back({at, length});
    at += length;
  }
  for (int i = 0; i < 40; ++i) {
    requests.push_back({static_cast<std::uint32_t>(rng() % (fileSize + 100000)),
                        static_cast<std::uint16_t>(rng() % 65536)});
  }
  requests.push_back({0xFFFFFFF0u, 65535});
  requests.push_back({fileSize, 0});
  return requests;
}

Bytes ExpectedPayload(const Bytes& file, const Request& r) {
  Bytes p(r.length, 0xFF);
  for (std::uint32_t i = 0; i < r.length; ++i) {
    std::uint64_t at = std::uint64_t{r.offset} + i;
    if (at < file.size()) p[i] = file[at];
  }
  return p;
}

TEST(CoreDownload, EveryReplyByteIsRightForRandomBlocksOfAOneMebibyteFile) {
  constexpr std::uint32_t kSize = 1 << 20;
  std::mt19937 rng(2026);
  Bytes file(kSize);
  for (auto& b : file) b = static_cast<std::uint8_t>(rng());
  const std::vector<Request> requests = RandomRequests(kSize, rng);

  sim::PtyPair pty;
  ASSERT_TRUE(pty.Create());
  testing_support::SessionWiring wiring;
  PortSession& session = wiring.session;

  auto image = std::make_unique<std::uint8_t[]>(kSize);
  std::copy(file.begin(), file.end(), image.get());
  session.Serve(std::move(image), kSize);
  ASSERT_TRUE(wiring.Open(pty.NearPath()));

  std::atomic<bool> targetDone{false};
  std::string failure;
  std::uint64_t counted = 0;
  std::thread targetThread([&] {
    sim::Target target(pty.Far());
    if (Status probed = target.Probe(5s); !probed) failure = "probe: " + probed.Why().Text();
    Bytes payload;
    for (std::size_t i = 0; failure.empty() && i < requests.size(); ++i) {
      const Request& r = requests[i];
      if (Status read = target.ReadBlock(r.offset, r.length, payload, 10s); !read) {
        failure = "request " + std::to_string(i) + ": " + read.Why().Text();
      } else if (payload != ExpectedPayload(file, r)) {
        failure = "request " + std::to_string(i) + ": wrong bytes";
      }
      if (r.offset < kSize) counted += std::min<std::uint32_t>(r.length, kSize - r.offset);
    }
    if (failure.empty()) {
      if (Status sent = target.SendEnd(); !sent) failure = "end: " + sent.Why().Text();
    }
    targetDone = true;
    wiring.loop.PostTask([] {});  // the end may have been handled already: the loop looks again
  });

  bool ended = wiring.loop.RunUntil([&] { return targetDone && !session.Downloading(); }, 120s);
  targetThread.join();
  session.Close();

  EXPECT_TRUE(ended);
  EXPECT_EQ(failure, "");
  EXPECT_TRUE(wiring.boxes.empty());
  EXPECT_EQ(session.BytesSent(), counted);
  EXPECT_EQ(wiring.lastProgress, counted);
}

struct StallCase {
  std::string name;
  platform::DWORD speed;
  std::int32_t flowControl;
  bool xoff;  // the line is stopped by one 0x13, as from noise with Xon/Xoff on
  std::uint16_t length;
};

class StalledReply : public testing::TestWithParam<StallCase> {};

// A target that asks for a block and then does not take it (busy erasing flash, gone quiet,
// or held by a stray Xoff): the reply ends at its deadline, above 19200 bit/s too, and counts
// as not written.
TEST_P(StalledReply, EndsAtItsDeadlineAsIncompleteWritten) {
  const StallCase& c = GetParam();
  sim::PtyPair pty;
  ASSERT_TRUE(pty.Create());
  testing_support::SessionWiring wiring;
  wiring.session.Serve(std::make_unique<std::uint8_t[]>(c.length), c.length);
  ASSERT_TRUE(wiring.Open(pty.NearPath(), c.speed, c.flowControl));

  Bytes request;
  if (c.xoff) request.push_back(0x13);
  request.resize(request.size() + kBlockRequestSize);
  RequestFrame{c.length, 0}.ToBlockRequest(request.data() + request.size() - kBlockRequestSize);
  ASSERT_EQ(write(pty.Far(), request.data(), request.size()), static_cast<ssize_t>(request.size()));
  const auto sent = std::chrono::steady_clock::now();
  const bool answered =
      wiring.loop.RunUntil([&] { return !wiring.boxes.empty(); }, 60s);  // against a hang
  const auto waited = std::chrono::steady_clock::now() - sent;
  wiring.session.Close();

  ASSERT_TRUE(answered);
  EXPECT_EQ(wiring.boxes, std::vector<std::string>{"Incomplete written"});
  EXPECT_EQ(wiring.progress, 0);
  platform::DCB line;
  line.BaudRate = c.speed;
  const auto deadline =
      std::chrono::milliseconds(WriteDeadlineMs(c.length + 3u, line, PortTimeouts(c.speed)));
  EXPECT_GE(waited, deadline) << "the reply gave up before its deadline";
}

INSTANTIATE_TEST_SUITE_P(
    Lines, StalledReply,
    testing::Values(
        // Twice what the pty takes in before its writer waits; gives up after 4.56 s.
        StallCase{"TargetStopsReading", 256000, 0, false, 32768},
        // Nothing goes out at all; gives up after 2.71 s.
        StallCase{"StrayXoff", 115200, 1, true, 4096}),
    [](const testing::TestParamInfo<StallCase>& p) { return p.param.name; });

}  // namespace
}  // namespace vorn
