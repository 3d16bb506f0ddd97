// The request handling, with a recorded writer and dialog.
#include "download/download_service.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "download/frame_assembler.h"
#include "messages.h"
#include "port/port_session.h"
#include "runtime/message_box.h"

namespace vorn {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

struct Posted {
  platform::UINT message;
  platform::WPARAM wParam;
  bool operator==(const Posted&) const = default;
};

// Records what is posted to it, as the Download dialog would receive it.
class RecordingWindow final : public platform::MessageSink {
 public:
  RecordingWindow() : handle_(platform::RegisterWindow(*this)) {}
  ~RecordingWindow() { platform::UnregisterWindow(handle_); }
  void Post(platform::UINT m, platform::WPARAM w, platform::LPARAM) override {
    posted.push_back({m, w});
  }
  platform::HWND Handle() const { return handle_; }
  std::vector<Posted> posted;

 private:
  platform::HWND handle_;
};

class Service : public testing::Test {
 protected:
  Service()
      : service_(
            queue_,
            [this](const std::uint8_t* d, platform::DWORD n) {
              written_.emplace_back(d, d + n);
              platform::DWORD ok = shortWrites_ > 0 ? n - 1 : n;
              if (shortWrites_ > 0) --shortWrites_;
              return ok;
            },
            posting_) {
    g_hDownloadWnd = dialog_.Handle();
    platform::SetMessageBoxShower([this](const std::string& text) {
      boxes_.push_back(text);
      if (onBox_) onBox_();
    });
  }
  ~Service() override {
    platform::SetMessageBoxShower(nullptr);
    g_hDownloadWnd = platform::kNoWindow;
  }

  void StartWith(std::size_t fileSize) {
    file_.resize(fileSize);
    std::iota(file_.begin(), file_.end(), std::uint8_t{1});
    auto image = std::make_unique<std::uint8_t[]>(fileSize + 1);
    std::memcpy(image.get(), file_.data(), fileSize);
    service_.BeginDownload(std::move(image), static_cast<std::uint32_t>(fileSize));
  }

  void Receive(const Bytes& bytes) {
    for (std::uint8_t b : bytes) ASSERT_TRUE(queue_.Put(b));
    service_.OnCommRxChar(1, 0);
  }

  static Bytes Block(std::uint32_t offset, std::uint16_t length) {
    Bytes frame(kBlockRequestSize);
    RequestFrame{length, offset}.ToBlockRequest(frame.data());
    return frame;
  }

  // The reply a block request must get from the current file.
  Bytes ExpectedReply(std::uint32_t offset, std::uint16_t length) const {
    Bytes r = {0x02, 0x02};
    for (std::uint32_t i = 0; i < length; ++i) {
      std::uint64_t at = std::uint64_t{offset} + i;
      r.push_back(at < file_.size() ? file_[at] : 0xFF);
    }
    r.push_back(0x03);
    return r;
  }

  CByteQueue queue_;
  PostingListener posting_;  // the application's: progress becomes posted messages
  DownloadService service_;
  RecordingWindow dialog_;
  Bytes file_;
  std::vector<Bytes> written_;
  std::vector<std::string> boxes_;
  std::function<void()> onBox_;
  int shortWrites_ = 0;
};

struct BlockCase {
  std::string name;
  std::uint32_t offset;
  std::uint16_t length;
  std::uint32_t counted;  // file bytes the reply carries
};

class BlockReplies : public Service, public testing::WithParamInterface<BlockCase> {};

TEST_P(BlockReplies, CarryFileBytesThenFiller) {
  const BlockCase& c = GetParam();
  StartWith(10);
  Receive(Block(c.offset, c.length));
  ASSERT_EQ(written_.size(), 1u);
  EXPECT_EQ(written_[0], ExpectedReply(c.offset, c.length));
  EXPECT_EQ(service_.m_State.m_BytesSent, c.counted);
  EXPECT_EQ(dialog_.posted, (std::vector<Posted>{{WM_DOWNLOAD_PROGRESS, c.counted}}));
}

INSTANTIATE_TEST_SUITE_P(Requests, BlockReplies,
                         testing::Values(BlockCase{"LengthZero", 0, 0, 0},
                                         BlockCase{"Inside", 2, 5, 5},
                                         BlockCase{"StraddlingTheEnd", 4, 8, 6},
                                         BlockCase{"AtTheEnd", 10, 4, 0},
                                         BlockCase{"BeyondTheEnd", 0xFFFFFFF0, 16, 0},
                                         BlockCase{"Largest", 0, 65535, 10}),
                         [](const testing::TestParamInfo<BlockCase>& p) { return p.param.name; });

struct DamagedCase {
  std::string name;
  std::size_t lost;   // index of the byte lost on the line
  std::size_t batch;  // bytes per notification; 0 = all in one
};

class AfterADamagedRequest : public Service, public testing::WithParamInterface<DamagedCase> {};

// A block request that lost one byte (8 of its 9 arrive) costs that request alone: each of
// the 20 behind it is answered, however the stream is cut into batches.
TEST_P(AfterADamagedRequest, EveryLaterRequestIsAnswered) {
  const DamagedCase& c = GetParam();
  StartWith(200);
  Bytes stream = Block(0, 4);
  stream.erase(stream.begin() + static_cast<std::ptrdiff_t>(c.lost));
  std::vector<Bytes> expected;
  for (std::uint32_t i = 0; i < 20; ++i) {
    Bytes block = Block(i * 7, 7);
    stream.insert(stream.end(), block.begin(), block.end());
    expected.push_back(ExpectedReply(i * 7, 7));
  }
  std::size_t step = c.batch == 0 ? stream.size() : c.batch;
  for (std::size_t at = 0; at < stream.size(); at += step) {
    auto from = stream.begin() + static_cast<std::ptrdiff_t>(at);
    Receive(Bytes(from, from + static_cast<std::ptrdiff_t>(std::min(step, stream.size() - at))));
  }
  EXPECT_EQ(written_, expected);
  EXPECT_EQ(service_.m_State.m_BytesSent, 140u);
}

INSTANTIATE_TEST_SUITE_P(LostByte, AfterADamagedRequest,
                         testing::Values(DamagedCase{"EtxLostOneBatch", 8, 0},
                                         DamagedCase{"EtxLostByteByByte", 8, 1},
                                         DamagedCase{"EtxLostOddBatches", 8, 5},
                                         DamagedCase{"CommandLostOneBatch", 1, 0},
                                         DamagedCase{"OperandLostOneBatch", 4, 0},
                                         DamagedCase{"OperandLostByteByByte", 6, 1}),
                         [](const testing::TestParamInfo<DamagedCase>& p) { return p.param.name; });

TEST_F(Service, LengthZeroRepliesWithThreeBytes) {
  StartWith(10);
  Receive(Block(3, 0));
  EXPECT_EQ(written_.at(0), (Bytes{0x02, 0x02, 0x03}));
}

TEST_F(Service, RepeatedBlocksAreCountedEachTime) {
  StartWith(10);
  Receive(Block(0, 8));
  Receive(Block(0, 8));
  EXPECT_EQ(service_.m_State.m_BytesSent, 16u);
  EXPECT_EQ(dialog_.posted.back(), (Posted{WM_DOWNLOAD_PROGRESS, 16}));
}

TEST_F(Service, ProbeGetsItsReplyAndNineByteProbeNothing) {
  StartWith(10);
  Receive({0x02, 0x01, 0x03});
  Receive({0x02, 0x01, 0, 0, 0, 0, 0, 0, 0x03});
  EXPECT_EQ(written_, (std::vector<Bytes>{{0x02, 0x01, 0x0A, 0x03}}));
  EXPECT_TRUE(dialog_.posted.empty());
  EXPECT_TRUE(boxes_.empty());
}

struct BadCommand {
  std::uint8_t command;
  std::string box;
};

class BadCommands : public Service, public testing::WithParamInterface<BadCommand> {};

TEST_P(BadCommands, ShowTheirBoxSendNothingAndTheFramesBehindStillCount) {
  StartWith(10);
  Receive(Join({{0x02, GetParam().command, 0x03}, Block(0, 2)}));
  EXPECT_EQ(boxes_, std::vector<std::string>{GetParam().box});
  ASSERT_EQ(written_.size(), 1u);
  EXPECT_EQ(written_[0], ExpectedReply(0, 2));
}

INSTANTIATE_TEST_SUITE_P(Commands, BadCommands,
                         testing::Values(BadCommand{0x03, "Ooops"}, BadCommand{0x00, "Error"},
                                         BadCommand{0x04, "Error"}, BadCommand{0x09, "Error"},
                                         BadCommand{0x0B, "Error"}, BadCommand{0xFF, "Error"}));

// One handling of a notification, with the drains it defers while a box is open, is one
// episode: each text gets one box in it, and the frames behind the boxes are still served.
TEST_F(Service, AFloodOfUnknownFramesGivesOneBoxPerHandling) {
  StartWith(10);
  Bytes flood;
  for (int i = 0; i < 300; ++i) flood.insert(flood.end(), {0x02, 0x07, 0x03});
  Bytes more = Join({{0x02, 0x03, 0x03}, {0x02, 0x09, 0x03}, {0x02, 0x03, 0x03}});
  onBox_ = [&] {
    onBox_ = nullptr;
    for (std::uint8_t b : more) queue_.Put(b);
    service_.OnCommRxChar(1, 0);  // arrives while the first box is open: deferred
  };
  Receive(Join({flood, Block(0, 2)}));
  EXPECT_EQ(boxes_, (std::vector<std::string>{"Error", "Ooops"}));
  EXPECT_EQ(written_, std::vector<Bytes>{ExpectedReply(0, 2)});
  // A later notification is an episode of its own.
  Receive(flood);
  EXPECT_EQ(boxes_, (std::vector<std::string>{"Error", "Ooops", "Error"}));
}

TEST_F(Service, ShortWriteShowsIncompleteAndTheNextWholeWriteCountsTheLostBlock) {
  StartWith(10);
  shortWrites_ = 1;
  Receive(Block(0, 4));
  EXPECT_EQ(boxes_, std::vector<std::string>{"Incomplete written"});
  EXPECT_TRUE(dialog_.posted.empty());
  Receive(Block(4, 4));
  EXPECT_EQ(dialog_.posted, (std::vector<Posted>{{WM_DOWNLOAD_PROGRESS, 8}}));
}

// Coverage follows the replies written whole: a target that skips a range leaves it missing,
// a reply cut short adds nothing, and the next download starts afresh.
TEST_F(Service, ServedRangesHoldTheFileBytesOfWholeReplies) {
  using Ranges = std::vector<ServedRanges::Range>;
  StartWith(100);
  Receive(Block(0, 20));
  Receive(Block(40, 20));
  Receive(Block(0, 20));
  Receive(Block(60, 64));  // straddles the end
  shortWrites_ = 1;
  Receive(Block(20, 20));
  EXPECT_EQ(service_.m_State.m_BytesSent, 120u);
  EXPECT_EQ(service_.Served().Covered(), 80u);
  EXPECT_EQ(service_.Served().Missing(), (Ranges{{20, 40}}));
  service_.FinishDownload();
  EXPECT_EQ(service_.Served().Covered(), 80u);  // still readable for the report
  StartWith(50);
  EXPECT_EQ(service_.Served().Covered(), 0u);
  EXPECT_EQ(service_.Served().Missing(), (Ranges{{0, 50}}));
}

TEST_F(Service, EndStopsServingButTheRestOfItsBatchIsServed) {
  StartWith(10);
  Receive(Join({{0x02, 0x0A, 0x03}, Block(0, 3)}));
  EXPECT_EQ(service_.m_State.m_Downloading, 0);
  EXPECT_EQ(written_.size(), 1u);
  EXPECT_EQ(dialog_.posted, (std::vector<Posted>{{WM_DOWNLOAD_PROGRESS, 3}}));
  // The next bytes are discarded and close the dialog.
  Receive(Block(0, 3));
  EXPECT_EQ(written_.size(), 1u);
  EXPECT_EQ(dialog_.posted.back(), (Posted{WM_DOWNLOAD_CLOSE, 0}));
}

// A server of many ports listens to each port's handling itself: nothing of it reaches the
// process-wide dialog handle.
TEST_F(Service, AListenerOfItsOwnHearsEveryProgressAndTheEndInsteadOfTheDialog) {
  struct Recording final : DownloadListener {
    void Progress(std::uint32_t sent) override { heard.push_back({WM_DOWNLOAD_PROGRESS, sent}); }
    void Over() override { heard.push_back({WM_DOWNLOAD_CLOSE, 0}); }
    void Failed(const Error&) override {}
    std::vector<Posted> heard;
  } own;
  DownloadService service(
      queue_, [](const std::uint8_t*, platform::DWORD n) { return n; }, own);
  service.BeginDownload(std::make_unique<std::uint8_t[]>(10), 10);
  for (const Bytes& bytes : {Join({Block(0, 4), {0x02, 0x0A, 0x03}}), Block(0, 3)}) {
    for (std::uint8_t b : bytes) ASSERT_TRUE(queue_.Put(b));
    service.OnCommRxChar(1, 0);
  }
  EXPECT_EQ(own.heard, (std::vector<Posted>{{WM_DOWNLOAD_PROGRESS, 4}, {WM_DOWNLOAD_CLOSE, 0}}));
  EXPECT_TRUE(dialog_.posted.empty());
}

TEST_F(Service, BytesWhileNotServingAreDiscardedWithOneCloseRequest) {
  Receive(Join({{0x02, 0x01, 0x03}, Block(0, 3)}));
  EXPECT_TRUE(written_.empty());
  EXPECT_EQ(dialog_.posted, (std::vector<Posted>{{WM_DOWNLOAD_CLOSE, 0}}));
  EXPECT_EQ(queue_.GetCount(), 0);
}

TEST_F(Service, EmptyNotificationPostsNothing) {
  service_.OnCommRxChar(1, 0);
  StartWith(10);
  service_.OnCommRxChar(1, 0);
  EXPECT_TRUE(dialog_.posted.empty());
  EXPECT_TRUE(written_.empty());
}

TEST_F(Service, BeginningADownloadDiscardsAStaleHalfFrame) {
  StartWith(10);
  Receive({0x02, 0x02, 0x05});  // the target died mid-request
  service_.FinishDownload();
  StartWith(10);
  Receive(Block(1, 2));
  ASSERT_EQ(written_.size(), 1u);
  EXPECT_EQ(written_[0], ExpectedReply(1, 2));
}

TEST_F(Service, FinishReleasesTheImageAndResets) {
  StartWith(10);
  Receive(Block(0, 4));
  service_.FinishDownload();
  EXPECT_EQ(service_.m_State.m_FileImage, nullptr);
  EXPECT_EQ(service_.m_State.m_BytesSent, 0u);
  EXPECT_EQ(service_.m_State.m_Downloading, 0);
}

// While a box is open, the box's own loop delivers another notification whose bytes finish a
// frame the suspended batch started. Handled at once, they would be scanned ahead of the
// batch's tail; deferred, every frame comes in stream order.
TEST_F(Service, NotificationDuringABoxIsHandledAfterTheBatchInStreamOrder) {
  StartWith(10);
  Bytes tail = Block(5, 2);
  onBox_ = [&] {
    onBox_ = nullptr;
    for (std::size_t i = 5; i < tail.size(); ++i) queue_.Put(tail[i]);
    service_.OnCommRxChar(1, 0);  // nested, as a modal loop would dispatch it
    EXPECT_TRUE(written_.empty()) << "nothing may be answered ahead of the suspended batch";
  };
  Bytes first = Join({{0x02, 0x07, 0x03}, Block(0, 1)});
  first.insert(first.end(), tail.begin(), tail.begin() + 5);
  Receive(first);
  EXPECT_EQ(boxes_, std::vector<std::string>{"Error"});
  EXPECT_EQ(written_, (std::vector<Bytes>{ExpectedReply(0, 1), ExpectedReply(5, 2)}));
  EXPECT_EQ(queue_.GetCount(), 0);
}

}  // namespace
}  // namespace vorn
