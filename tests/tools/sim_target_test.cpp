// The simulated target's requests and whole download, against a small scripted host on the
// near side of a pty pair.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "sim/pty_pair.h"
#include "sim/target.h"
#include "sim/target_download.h"
#include "support/host_answer.h"
#include "support/status_text.h"

namespace vorn::sim {
namespace {

using namespace std::chrono_literals;
using testing_support::TextOf;
using Bytes = std::vector<std::uint8_t>;

// Runs the simulated target on the far side of a pty pair while a thread on the near side plays
// the host. The host reads one request at a time, builds the answer from a file held in memory,
// lets the test's reply function change it, and writes it back. The first tests send single probes
// and block requests; the later ones hand options to RunTargetDownload and compare its result with
// what the host counted or logged. The reply function runs on the host's thread, so whatever it
// captures is declared before the host, which joins that thread when it goes.
Bytes Pattern(std::size_t size) {
  Bytes bytes(size);
  // i * 7 alone would repeat every 256 bytes; i / 251 shifts it, so that data from a wrong offset
  // shows. Byte 0 is 0, but byte 256 is 1792 + 1, which is 1 as a byte.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  return bytes;
}

// Answers requests as a host serving file does; reply may change an answer to test faults.
class ScriptedHost {
 public:
  using Reply = std::function<void(const Bytes& request, Bytes& answer)>;

  // O_NOCTTY keeps the pty from becoming the test program's controlling terminal.
  ScriptedHost(const std::string& path, Bytes file, Reply reply = nullptr)
      : fd_(open(path.c_str(), O_RDWR | O_NOCTTY)),
        file_(std::move(file)),
        reply_(std::move(reply)),
        thread_([this] { Serve(); }) {}
  // The thread must be joined before the descriptor it reads is closed. It sees stop_ at its next
  // poll that finds nothing, normally within 20 ms; bytes that have already come are read first.
  ~ScriptedHost() {
    stop_ = true;
    thread_.join();
    close(fd_);
  }
  int ends() const { return ends_; }
  int after_end() const { return afterEnd_; }

 private:
  // Fills all of data or returns false: a read may bring only part of a frame, so it goes on until
  // size is used up. False means stop was raised while the line was quiet, or the read failed or
  // found the other side gone.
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

  // The second byte of a request tells its kind and so its length: a block request (0x02) has nine
  // bytes, the others three. Any false from ReadSome ends the thread.
  void Serve() {
    bool ended = false;
    for (;;) {
      std::uint8_t first = 0;
      if (!ReadSome(&first, 1)) return;
      // After the end nothing is parsed any more, each byte is just counted. A second end frame
      // would therefore show as three more in afterEnd_ and leave ends_ at 1.
      if (ended) {
        ++afterEnd_;
        continue;
      }
      Bytes request{first, 0, 0};
      if (!ReadSome(&request[1], 2)) return;
      if (request[1] == 0x02) {
        // Bytes 2 and 3 are the length and 4 to 7 the offset, both low byte first; one closing
        // byte follows.
        request.resize(9);
        if (!ReadSome(&request[3], 6)) return;
      }
      Bytes answer = Answer(request);
      if (request[1] == 0x0A) {
        ++ends_;
        ended = true;
      }
      // Runs after the proper answer is built, so a test changes only what it wants wrong. An
      // answer it empties is not sent at all, which is how a lost reply is played.
      if (reply_) reply_(request, answer);
      if (!answer.empty() && write(fd_, answer.data(), answer.size()) < 0) return;
    }
  }

  Bytes Answer(const Bytes& request) const { return testing_support::HostAnswer(request, file_); }

  int fd_;
  Bytes file_;
  Reply reply_;
  // This flag and the two counters are atomic because the test's thread and the host's thread both
  // use them.
  std::atomic<bool> stop_{false};
  std::atomic<int> ends_{0};
  std::atomic<int> afterEnd_{0};
  // Declared last so that it is started last: Serve uses the members above at once, and they must
  // be initialised by then.
  std::thread thread_;
};

// Makes a new pty pair for each test. As a member the pair outlives the hosts and targets that the
// test bodies put on it.
class TargetTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(pty_.Create()); }
  // A 3000-byte download in 1024-byte blocks whose probes go out every 50 ms until one is
  // answered.
  static TargetDownloadOptions ProbingUntilAnswered() {
    TargetDownloadOptions options;
    options.size = 3000;
    options.block = 1024;
    options.probeUntilAnswered = true;
    options.probeInterval = 50ms;
    options.endGap = 10ms;
    return options;
  }
  PtyPair pty_;
};

TEST_F(TargetTest, ProbeIsAnswered) {
  ScriptedHost host(pty_.NearPath(), {});
  Target target(pty_.Far());
  const Status probed = target.Probe(2s);
  EXPECT_TRUE(probed) << TextOf(probed);
}

// No host is started, but the pair itself still holds the near side, so the target meets silence
// and not a hang-up.
TEST_F(TargetTest, ProbeWithoutAnswerTimesOut) {
  Target target(pty_.Far());
  const Status probed = target.Probe(50ms);
  EXPECT_FALSE(probed);
  EXPECT_EQ(probed.What(), Failure::kTimeout);
}

TEST_F(TargetTest, ProbeWithWrongAnswerIsABadReply) {
  // The third of the reply's four bytes. The reply has its full length, so the fault must be
  // reported as bad input and not waited out as a timeout.
  ScriptedHost host(pty_.NearPath(), {}, [](const Bytes&, Bytes& answer) { answer[2] = 0x0B; });
  Target target(pty_.Far());
  const Status probed = target.Probe(2s);
  EXPECT_FALSE(probed);
  EXPECT_EQ(probed.What(), Failure::kInput);
  EXPECT_EQ(TextOf(probed), "probe reply is 02 01 0B 03, not 02 01 0A 03");
}

struct BlockCase {
  std::uint32_t offset;
  std::uint16_t length;
};

class ReadBlockTest : public TargetTest, public testing::WithParamInterface<BlockCase> {};

// Bytes past the end of the file must come as 0xFF, and the payload has the length asked for even
// where the file has nothing left.
TEST_P(ReadBlockTest, PayloadIsTheFileThenFiller) {
  const Bytes file = Pattern(10000);
  ScriptedHost host(pty_.NearPath(), file);
  Target target(pty_.Far());
  Bytes payload;
  const auto [offset, length] = GetParam();
  const Status read = target.ReadBlock(offset, length, payload, 5s);
  ASSERT_TRUE(read) << TextOf(read);
  ASSERT_EQ(payload.size(), length);
  for (std::size_t i = 0; i < length; ++i) {
    // Added in 64 bits: from offset 0xFFFFFFFF a 32-bit sum would wrap to 0 at the second byte and
    // expect the start of the file instead of filler.
    const std::uint64_t at = std::uint64_t{offset} + i;
    ASSERT_EQ(payload[i], at < file.size() ? file[at] : 0xFF) << "at " << at;
  }
  EXPECT_GT(target.LastTurnaround().count(), 0);
}

// Nothing at all, one byte, then 9990 with ten file bytes and 4086 of filler, and 10000 with
// filler only. The last two take the highest offset and the longest length their fields can hold.
INSTANTIATE_TEST_SUITE_P(Blocks, ReadBlockTest,
                         testing::Values(BlockCase{0, 0}, BlockCase{0, 1}, BlockCase{4, 8},
                                         BlockCase{9990, 4096}, BlockCase{10000, 16},
                                         BlockCase{0xFFFFFFFF, 5}, BlockCase{123, 65535}));

TEST_F(TargetTest, BlockReplyWithWrongEndIsABadReply) {
  ScriptedHost host(pty_.NearPath(), Pattern(100),
                    [](const Bytes&, Bytes& answer) { answer.back() = 0x04; });
  Target target(pty_.Far());
  Bytes payload;
  const Status read = target.ReadBlock(0, 10, payload, 2s);
  EXPECT_FALSE(read);
  EXPECT_EQ(read.What(), Failure::kInput);
}

// The reply to ten bytes is 13 long, two in front and one behind. Twelve arrive, and the missing
// one must count as a timeout, not as a bad reply.
TEST_F(TargetTest, ShortBlockReplyTimesOut) {
  ScriptedHost host(pty_.NearPath(), Pattern(100),
                    [](const Bytes&, Bytes& answer) { answer.pop_back(); });
  Target target(pty_.Far());
  Bytes payload;
  const Status read = target.ReadBlock(0, 10, payload, 100ms);
  EXPECT_FALSE(read);
  EXPECT_EQ(read.What(), Failure::kTimeout);
}

TEST_F(TargetTest, HostSideGoingAwayIsAHangUp) {
  pty_.CloseNear();  // nothing holds the near side any more
  Target target(pty_.Far());
  const Status probed = target.Probe(5s);
  EXPECT_FALSE(probed);
  EXPECT_EQ(probed.What(), Failure::kHangUp) << TextOf(probed);
}

TEST_F(TargetTest, RaisedStopFlagInterrupts) {
  // Raised before the probe starts, so the five seconds must not be waited out. The target gets
  // its address, so it is declared first.
  std::atomic<bool> stop{true};
  Target target(pty_.Far(), &stop);
  const Status probed = target.Probe(5s);
  EXPECT_FALSE(probed);
  EXPECT_EQ(probed.What(), Failure::kInterrupted);
}

struct DownloadCase {
  std::uint32_t size;
  std::uint16_t block;
};

class RunTargetDownloadTest : public TargetTest,
                              public testing::WithParamInterface<DownloadCase> {};

// Runs a whole download with checking on and compares the result's figures with the host's own
// counts, so both ends must agree that it finished once.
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
  // Rounded up: 10001 bytes in blocks of 1000 make 11, and an empty file makes none.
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

// Blocks start at 0, 2048 and 4096, so the bytes spoilt are 10, 2058 and 4106, all inside the
// file. The download must count them, go on to the last block and still send the end.
TEST_F(TargetTest, DownloadCountsMismatchesAndStillEnds) {
  const Bytes file = Pattern(5000);
  ScriptedHost host(pty_.NearPath(), file, [](const Bytes& request, Bytes& answer) {
    // Two bytes stand before the payload. The size check keeps the index inside short answers.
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
  // The download may return before the host's thread has read the end, so it is given up to two
  // seconds.
  for (int i = 0; i < 200 && host.ends() == 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(host.ends(), 1);
}

// The one block holds 100 file bytes and 28 of filler. The reply's last byte closes the frame, so
// the one before it is payload byte 127, and that is where the mismatch must be found.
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

// A host that loses the first reply to the block at offset 2048, whole or cut short, as a
// line that goes away mid-reply does.
struct LostReplyCase {
  const char* name;
  std::size_t keep;  // bytes of that reply that still go out
  // How often the target may ask again, not how often it is expected to.
  unsigned retries;
  bool ok;
};

class LostReplyTest : public TargetTest, public testing::WithParamInterface<LostReplyCase> {};

// Loses the reply to one request only. With a retry allowed the second request gets the whole
// block and the download succeeds; with none it must end as a timeout.
TEST_P(LostReplyTest, RetriesAskAgainForTheBlock) {
  const LostReplyCase& c = GetParam();
  const Bytes file = Pattern(5000);
  std::atomic<int> lost{0};
  ScriptedHost host(pty_.NearPath(), file, [&](const Bytes& request, Bytes& answer) {
    // Offset 2048 is 0x0800, sent low byte first as 00 08 00 00.
    const bool atBlock = request[1] == 0x02 && request[4] == 0x00 && request[5] == 0x08 &&
                         request[6] == 0x00 && request[7] == 0x00;  // offset 2048
    // lost is counted only at this block, because && stops before it for the others; the repeated
    // request finds it at 1 and is answered in full.
    if (atBlock && lost++ == 0) answer.resize(c.keep);
  });
  Target target(pty_.Far());
  TargetDownloadOptions options;
  options.size = 5000;
  options.block = 2048;
  options.timeout = 300ms;
  options.retries = c.retries;
  options.checkExpected = true;
  options.expected = file;
  options.endGap = 10ms;
  const TargetDownloadResult result = RunTargetDownload(target, options);
  EXPECT_EQ(result.ok, c.ok) << result.error;
  EXPECT_EQ(result.retries, c.ok ? 1u : c.retries);
  if (c.ok) {
    EXPECT_EQ(result.bytes, 5000u);
    EXPECT_EQ(result.mismatches, 0u);
  } else {
    EXPECT_EQ(result.failure, Failure::kTimeout);
  }
}

// The whole reply is 2051 bytes. In the last case 700 of them arrive, and the target must drop
// these before it asks again, or they would be taken for the start of the next reply.
INSTANTIATE_TEST_SUITE_P(
    Replies, LostReplyTest,
    testing::Values(LostReplyCase{"LostWithoutRetriesFails", 0, 0, false},
                    LostReplyCase{"LostIsAskedAgain", 0, 3, true},
                    LostReplyCase{"CutShortIsDroppedAndAskedAgain", 700, 3, true}),
    [](const testing::TestParamInfo<LostReplyCase>& p) { return std::string(p.param.name); });

// A host whose tty still echoes as it comes up sends the probe back garbled; probing until
// answered takes that for no answer and goes on.
TEST_F(TargetTest, ProbeUntilAnsweredOutlastsAnEcho) {
  const Bytes file = Pattern(3000);
  std::atomic<int> probes{0};
  ScriptedHost host(pty_.NearPath(), file, [&](const Bytes& request, Bytes& answer) {
    // Four bytes, as many as a proper probe reply has, so the target gets a complete but wrong
    // answer and not a short one.
    if (request[1] == 0x01 && probes++ == 0) answer = {'^', 'C', '^', 'C'};
  });
  Target target(pty_.Far());
  const TargetDownloadOptions options = ProbingUntilAnswered();
  const TargetDownloadResult result = RunTargetDownload(target, options);
  EXPECT_TRUE(result.ok) << result.error;
  // The first probe is always spoilt, so success needs a second; a slow machine may send more.
  EXPECT_GE(probes.load(), 2);
}

TEST_F(TargetTest, ProbeUntilAnsweredWaitsForTheHost) {
  const Bytes file = Pattern(3000);
  Target target(pty_.Far());
  const TargetDownloadOptions options = ProbingUntilAnswered();
  TargetDownloadResult result;
  // result belongs to this thread until the join and is read only after it.
  std::thread targetThread([&] { result = RunTargetDownload(target, options); });
  std::this_thread::sleep_for(300ms);  // several probes go unanswered
  {
    ScriptedHost host(pty_.NearPath(), file);
    // Joined inside the block, so that the host stays until the download is over.
    targetThread.join();
  }
  EXPECT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.bytes, 3000u);
}

// A paced line is never faster than its model: the download takes at least every frame's
// wire time and both latencies, and each turnaround at least the reply's share and both
// latencies. Only a lower bound: how much longer it takes is the machine's business.
TEST_F(TargetTest, PacedDownloadTakesAtLeastTheModelledTime) {
  const Bytes file = Pattern(16384);
  ScriptedHost host(pty_.NearPath(), file);
  LinePacing pacing;
  pacing.speed = 921600;
  // Taken without a check: the text must be a format that ParseLineFormat accepts.
  pacing.format = *ParseLineFormat("8E1");
  pacing.requestLatency = 1ms;
  pacing.replyLatency = 2500us;
  Target target(pty_.Far());
  target.SetPacing(pacing);
  TargetDownloadOptions options;
  options.size = 16384;
  options.block = 1024;
  options.checkExpected = true;
  options.expected = file;
  options.endGap = 10ms;
  options.linger = 10ms;
  const TargetDownloadResult result = RunTargetDownload(target, options);
  ASSERT_TRUE(result.ok) << result.error;
  // A block's reply is its payload and three bytes of framing; a request is nine bytes. 8E1 puts
  // 11 bits on the wire for each byte, so 1027 bytes take about 12.3 ms at this speed.
  const auto reply = WireTime(pacing, 1024 + 3) + pacing.replyLatency;
  const auto request = WireTime(pacing, 9) + pacing.requestLatency;
  // 16384 / 1024 = 16 blocks, each about 1.1 ms for the request and 14.8 ms for the reply: some
  // 254 ms in all. The probe and the end are left out, which keeps this a lower bound.
  const auto modelled = 16 * (request + reply);
  EXPECT_GE(result.seconds, std::chrono::duration<double>(modelled).count());
  // Turnaround counts from when the request has left, so its wire time is taken off again and only
  // its latency stays.
  const auto turnaround = request - WireTime(pacing, 9) + reply;
  EXPECT_GE(result.turnaroundP50, std::chrono::duration<double>(turnaround).count());
}

// Records the block requests a host gets, from its own thread.
class RequestLog {
 public:
  // The function returned holds a pointer to this log, so the log must outlive the host that calls
  // it.
  ScriptedHost::Reply Recorder() {
    return [this](const Bytes& request, Bytes&) {
      if (request[1] != 0x02) return;
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back({static_cast<std::uint32_t>(request[4] | request[5] << 8 |
                                                      request[6] << 16 | request[7] << 24),
                           static_cast<std::uint16_t>(request[2] | request[3] << 8)});
    };
  }
  // Returns a copy made under the lock, since the host may still be adding to the list.
  std::vector<BlockRequest> Requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

 private:
  std::mutex mutex_;
  std::vector<BlockRequest> requests_;
};

TEST_F(TargetTest, SkippedRangeIsNeverAskedForNorChecked) {
  const Bytes file = Pattern(10000);
  RequestLog log;
  ScriptedHost host(pty_.NearPath(), file, log.Recorder());
  Target target(pty_.Far());
  TargetDownloadOptions options;
  options.size = 10000;
  options.block = 4096;
  // Offset and length: bytes 5000 to 5099.
  options.skip = {{5000, 100}};
  options.checkExpected = true;
  options.expected = file;
  // Made wrong on purpose: a check that looked at the skipped bytes would report mismatches.
  for (std::size_t i = 5000; i < 5100; ++i) options.expected[i] ^= 0xFF;  // never looked at
  options.keepReceived = true;
  options.endGap = 10ms;
  const TargetDownloadResult result = RunTargetDownload(target, options);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.bytes, 9900u);
  EXPECT_EQ(result.blocks, 4u);
  const std::vector<BlockRequest> asked = log.Requests();
  // The second block is cut to 904 so that it stops at 5000, and the third starts right after the
  // gap. The last asks for a full 4096 though only 804 file bytes are left.
  EXPECT_EQ(asked, (std::vector<BlockRequest>{{0, 4096}, {4096, 904}, {5100, 4096}, {9196, 4096}}));
  Bytes want = file;
  // Skipped bytes keep their place in what was received and read as 0xFF.
  std::fill(want.begin() + 5000, want.begin() + 5100, 0xFF);
  EXPECT_EQ(result.received, want);
}

TEST_F(TargetTest, HangUpAtStopsAfterThatBlockWithoutTheEnd) {
  const Bytes file = Pattern(8192);
  ScriptedHost host(pty_.NearPath(), file);
  Target target(pty_.Far());
  TargetDownloadOptions options;
  options.size = 8192;
  options.block = 1024;
  options.hangUpAt = 2000;  // the block at 2048 is the first at or past it
  const TargetDownloadResult result = RunTargetDownload(target, options);
  EXPECT_FALSE(result.ok);
  EXPECT_TRUE(result.hungUpOnCue);
  // A hang-up asked for is no success, but no failure of the line either, so the two must stay
  // apart in the result.
  EXPECT_EQ(result.failure, Failure::kNone);
  EXPECT_EQ(result.blocks, 3u);
  EXPECT_EQ(result.error, "hung up as asked after the block at offset 2048");
  // Gives the host time to read an end sent by mistake; without the pause the count could be 0
  // just because it was read too early.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(host.ends(), 0);
}

// The rank is the percentage of the count, rounded up: 50% of three is 1.5, so the second
// smallest. The input need not be sorted, 0% gives the smallest value, and an empty list gives 0.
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
