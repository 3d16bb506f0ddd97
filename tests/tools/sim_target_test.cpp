// The simulated target's requests and whole download, against a small scripted host on the
// near side of a pty pair.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "sim/pty_pair.h"
#include "sim/target.h"
#include "sim/target_download.h"

namespace vorn::sim {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

Bytes Pattern(std::size_t size) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  return bytes;
}

// Answers requests as a host serving file does; reply may change an answer to test faults.
class ScriptedHost {
 public:
  using Reply = std::function<void(const Bytes& request, Bytes& answer)>;

  ScriptedHost(const std::string& path, Bytes file, Reply reply = nullptr)
      : fd_(open(path.c_str(), O_RDWR | O_NOCTTY)),
        file_(std::move(file)),
        reply_(std::move(reply)),
        thread_([this] { Serve(); }) {}
  ~ScriptedHost() {
    stop_ = true;
    thread_.join();
    close(fd_);
  }
  int ends() const { return ends_; }
  int after_end() const { return afterEnd_; }

 private:
  bool ReadSome(std::uint8_t* data, std::size_t size) {
    while (size > 0) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) {
        if (stop_) return false;
        continue;
      }
      ssize_t n = read(fd_, data, size);
      if (n <= 0) return false;
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }

  void Serve() {
    bool ended = false;
    for (;;) {
      std::uint8_t first = 0;
      if (!ReadSome(&first, 1)) return;
      if (ended) {
        ++afterEnd_;
        continue;
      }
      Bytes request{first, 0, 0};
      if (!ReadSome(&request[1], 2)) return;
      if (request[1] == 0x02) {
        request.resize(9);
        if (!ReadSome(&request[3], 6)) return;
      }
      Bytes answer = Answer(request);
      if (request[1] == 0x0A) {
        ++ends_;
        ended = true;
      }
      if (reply_) reply_(request, answer);
      if (!answer.empty() && write(fd_, answer.data(), answer.size()) < 0) return;
    }
  }

  Bytes Answer(const Bytes& request) const {
    if (request[1] == 0x01) return {0x02, 0x01, 0x0A, 0x03};
    if (request[1] != 0x02) return {};
    const std::size_t length = request[2] | request[3] << 8;
    const std::size_t offset =
        request[4] | request[5] << 8 | request[6] << 16 | std::size_t{request[7]} << 24;
    Bytes answer(length + 3, 0xFF);
    answer[0] = answer[1] = 0x02;
    for (std::size_t i = 0; i < length && offset + i < file_.size(); ++i) {
      answer[2 + i] = file_[offset + i];
    }
    answer.back() = 0x03;
    return answer;
  }

  int fd_;
  Bytes file_;
  Reply reply_;
  std::atomic<bool> stop_{false};
  std::atomic<int> ends_{0};
  std::atomic<int> afterEnd_{0};
  std::thread thread_;
};

class TargetTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(pty_.Create()); }
  PtyPair pty_;
};

TEST_F(TargetTest, ProbeIsAnswered) {
  ScriptedHost host(pty_.NearPath(), {});
  Target target(pty_.Far());
  EXPECT_TRUE(target.Probe(2s)) << target.Error();
}

TEST_F(TargetTest, ProbeWithoutAnswerTimesOut) {
  Target target(pty_.Far());
  EXPECT_FALSE(target.Probe(50ms));
  EXPECT_EQ(target.Failure(), LineFailure::kTimeout);
}

TEST_F(TargetTest, ProbeWithWrongAnswerIsABadReply) {
  ScriptedHost host(pty_.NearPath(), {}, [](const Bytes&, Bytes& answer) { answer[2] = 0x0B; });
  Target target(pty_.Far());
  EXPECT_FALSE(target.Probe(2s));
  EXPECT_EQ(target.Failure(), LineFailure::kBadReply);
  EXPECT_EQ(target.Error(), "probe reply is 02 01 0B 03, not 02 01 0A 03");
}

struct BlockCase {
  std::uint32_t offset;
  std::uint16_t length;
};

class ReadBlockTest : public TargetTest, public testing::WithParamInterface<BlockCase> {};

TEST_P(ReadBlockTest, PayloadIsTheFileThenFiller) {
  const Bytes file = Pattern(10000);
  ScriptedHost host(pty_.NearPath(), file);
  Target target(pty_.Far());
  Bytes payload;
  const auto [offset, length] = GetParam();
  ASSERT_TRUE(target.ReadBlock(offset, length, payload, 5s)) << target.Error();
  ASSERT_EQ(payload.size(), length);
  for (std::size_t i = 0; i < length; ++i) {
    const std::uint64_t at = std::uint64_t{offset} + i;
    ASSERT_EQ(payload[i], at < file.size() ? file[at] : 0xFF) << "at " << at;
  }
  EXPECT_GT(target.LastTurnaround().count(), 0);
}

INSTANTIATE_TEST_SUITE_P(Blocks, ReadBlockTest,
                         testing::Values(BlockCase{0, 0}, BlockCase{0, 1}, BlockCase{4, 8},
                                         BlockCase{9990, 4096}, BlockCase{10000, 16},
                                         BlockCase{0xFFFFFFFF, 5}, BlockCase{123, 65535}));

TEST_F(TargetTest, BlockReplyWithWrongEndIsABadReply) {
  ScriptedHost host(pty_.NearPath(), Pattern(100),
                    [](const Bytes&, Bytes& answer) { answer.back() = 0x04; });
  Target target(pty_.Far());
  Bytes payload;
  EXPECT_FALSE(target.ReadBlock(0, 10, payload, 2s));
  EXPECT_EQ(target.Failure(), LineFailure::kBadReply);
}

TEST_F(TargetTest, ShortBlockReplyTimesOut) {
  ScriptedHost host(pty_.NearPath(), Pattern(100),
                    [](const Bytes&, Bytes& answer) { answer.pop_back(); });
  Target target(pty_.Far());
  Bytes payload;
  EXPECT_FALSE(target.ReadBlock(0, 10, payload, 100ms));
  EXPECT_EQ(target.Failure(), LineFailure::kTimeout);
}

TEST_F(TargetTest, HostSideGoingAwayIsAHangUp) {
  pty_.CloseNear();  // nothing holds the near side any more
  Target target(pty_.Far());
  EXPECT_FALSE(target.Probe(5s));
  EXPECT_EQ(target.Failure(), LineFailure::kHangUp) << target.Error();
}

TEST_F(TargetTest, RaisedStopFlagInterrupts) {
  std::atomic<bool> stop{true};
  Target target(pty_.Far(), &stop);
  EXPECT_FALSE(target.Probe(5s));
  EXPECT_EQ(target.Failure(), LineFailure::kInterrupted);
}

struct DownloadCase {
  std::uint32_t size;
  std::uint16_t block;
};

class RunTargetDownloadTest : public TargetTest,
                              public testing::WithParamInterface<DownloadCase> {};

TEST_P(RunTargetDownloadTest, ReceivesAndChecksEveryByte) {
  const auto [size, block] = GetParam();
  const Bytes file = Pattern(size);
  ScriptedHost host(pty_.NearPath(), file);
  Target target(pty_.Far());
  TargetDownloadOptions options;
  options.size = size;
  options.block = block;
  options.checkExpected = true;
  options.expected = file;
  options.keepReceived = true;
  options.endGap = 10ms;
  TargetDownloadResult result = RunTargetDownload(target, options);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.bytes, size);
  EXPECT_EQ(result.blocks, (size + block - 1) / block);
  EXPECT_EQ(result.received, file);
  EXPECT_LE(result.turnaroundP50, result.turnaroundP99);
  EXPECT_LE(result.turnaroundP99, result.turnaroundMax);
  // The end, then one more byte; give the host a moment to read the last one.
  for (int i = 0; i < 200 && host.after_end() == 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(host.ends(), 1);
  EXPECT_EQ(host.after_end(), 1);
}

INSTANTIATE_TEST_SUITE_P(Sizes, RunTargetDownloadTest,
                         testing::Values(DownloadCase{0, 4096}, DownloadCase{1, 4096},
                                         DownloadCase{4096, 4096}, DownloadCase{10001, 1000},
                                         DownloadCase{70000, 65535}, DownloadCase{300, 1}));

TEST_F(TargetTest, DownloadCountsMismatchesAndStillEnds) {
  const Bytes file = Pattern(5000);
  ScriptedHost host(pty_.NearPath(), file, [](const Bytes& request, Bytes& answer) {
    if (request[1] == 0x02 && answer.size() > 12) answer[2 + 10] ^= 0x01;  // offset +10
  });
  Target target(pty_.Far());
  TargetDownloadOptions options;
  options.size = 5000;
  options.block = 2048;
  options.checkExpected = true;
  options.expected = file;
  options.endGap = 10ms;
  TargetDownloadResult result = RunTargetDownload(target, options);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.mismatches, 3u);  // one in each of the three blocks
  EXPECT_EQ(result.firstMismatch, 10u);
  for (int i = 0; i < 200 && host.ends() == 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(host.ends(), 1);
}

TEST_F(TargetTest, FillerIsCheckedToo) {
  const Bytes file = Pattern(100);
  ScriptedHost host(pty_.NearPath(), file, [](const Bytes& request, Bytes& answer) {
    if (request[1] == 0x02) answer[answer.size() - 2] = 0x00;  // the last filler byte
  });
  Target target(pty_.Far());
  TargetDownloadOptions options;
  options.size = 100;
  options.block = 128;
  options.checkExpected = true;
  options.expected = file;
  options.endGap = 10ms;
  TargetDownloadResult result = RunTargetDownload(target, options);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.firstMismatch, 127u);
}

TEST_F(TargetTest, ProbeUntilAnsweredWaitsForTheHost) {
  const Bytes file = Pattern(3000);
  Target target(pty_.Far());
  TargetDownloadOptions options;
  options.size = 3000;
  options.block = 1024;
  options.probeUntilAnswered = true;
  options.probeInterval = 50ms;
  options.endGap = 10ms;
  TargetDownloadResult result;
  std::thread targetThread([&] { result = RunTargetDownload(target, options); });
  std::this_thread::sleep_for(300ms);  // several probes go unanswered
  {
    ScriptedHost host(pty_.NearPath(), file);
    targetThread.join();
  }
  EXPECT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.bytes, 3000u);
}

TEST(Percentile, NearestRank) {
  EXPECT_EQ(Percentile({}, 50), 0);
  EXPECT_EQ(Percentile({3, 1, 2}, 50), 2);
  EXPECT_EQ(Percentile({3, 1, 2}, 100), 3);
  std::vector<double> hundred;
  for (int i = 100; i >= 1; --i) hundred.push_back(i);
  EXPECT_EQ(Percentile(hundred, 99), 99);
  EXPECT_EQ(Percentile(hundred, 50), 50);
  EXPECT_EQ(Percentile(hundred, 0), 1);
}

}  // namespace
}  // namespace vorn::sim
