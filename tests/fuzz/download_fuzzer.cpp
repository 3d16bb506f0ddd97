// Any byte stream, cut into batches any way, through frame assembly and request handling:
// no crash, no access out of bounds, and every reply framed and sized as its request asks.
// Then the same input read as garbage followed by well-formed requests: whatever the
// garbage, the requests behind it are answered (see CheckRequestsAfterGarbage).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "download/download_service.h"
#include "download/frame_assembler.h"
#include "port/port_session.h"
#include "runtime/message_box.h"

namespace {

using namespace vorn;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kFileSize = 300;
constexpr std::size_t kMaxGarbage = 64;
constexpr std::size_t kMaxRequests = 40;

void Check(bool ok) {
  if (!ok) std::abort();
}

std::unique_ptr<std::uint8_t[]> CountingImage() {
  auto image = std::make_unique<std::uint8_t[]>(kFileSize);
  for (std::uint32_t i = 0; i < kFileSize; ++i) image[i] = static_cast<std::uint8_t>(i);
  return image;
}

struct Run {
  CByteQueue queue;
  std::vector<Bytes> replies;
  PostingListener posting;  // posts to no window here
  DownloadService service{queue,
                          [this](const std::uint8_t* reply, platform::DWORD n) {
                            Check(n >= 3 && reply[0] == 0x02 && reply[n - 1] == 0x03);
                            Check(n == 4 || reply[1] == 0x02);
                            replies.emplace_back(reply, reply + n);
                            return n;
                          },
                          posting};
};

// Batch sizes of 1 to 40 bytes from a seed.
class Batches {
 public:
  explicit Batches(std::uint32_t seed) : m_Seed(seed) {}
  std::size_t Next(std::size_t left) {
    m_Seed = m_Seed * 1103515245u + 12345u;
    return std::min<std::size_t>(left, 1 + (m_Seed >> 16) % 40);
  }
  std::uint32_t Seed() const { return m_Seed; }

 private:
  std::uint32_t m_Seed;
};

void CheckAnyStream(const std::uint8_t* data, std::size_t size) {
  auto run = std::make_unique<Run>();
  run->service.BeginDownload(CountingImage(), kFileSize);

  // The first byte seeds the batch sizes; the rest is the stream.
  Batches batches(data[0]);
  std::size_t at = 1;
  while (at < size) {
    std::size_t batch = batches.Next(size - at);
    for (std::size_t i = 0; i < batch; ++i) run->queue.Put(data[at + i]);
    at += batch;
    run->service.OnCommRxChar(1, 0);
    if (run->service.m_State.m_Downloading == 0 && (batches.Seed() & 0x100)) {
      // The target ended; a new download starts, as the user would start one.
      auto next = std::make_unique<std::uint8_t[]>(kFileSize);
      std::memset(next.get(), 0xA5, kFileSize);
      run->service.FinishDownload();
      run->service.BeginDownload(std::move(next), kFileSize);
    }
  }
}

struct Request {
  Bytes frame;
  Bytes reply;
};

// A probe or a block request from three input bytes. No operand byte is 0x03 (such a byte
// becomes 0x04), so after the garbage a 0x03 is always the end of a request.
Request MakeRequest(const std::uint8_t* recipe) {
  if (recipe[0] & 1) return {{STX, CMD_PROBE, ETX}, {STX, 0x01, 0x0A, ETX}};
  Bytes frame(kBlockRequestSize);
  RequestFrame{static_cast<std::uint16_t>(recipe[1]),
               static_cast<std::uint32_t>(recipe[2] | (recipe[0] & 2) << 7)}
      .ToBlockRequest(frame.data());
  for (int i = 2; i < kLongFrameEnd; ++i) {
    if (frame[i] == ETX) frame[i] = 0x04;
  }
  RequestFrame r = RequestFrame::FromBlockRequest(frame.data());
  Bytes reply = {STX, CMD_READ_BLOCK};
  for (std::uint32_t i = 0; i < r.length; ++i) {
    std::uint32_t at = r.offset + i;
    reply.push_back(at < kFileSize ? static_cast<std::uint8_t>(at) : 0xFF);
  }
  reply.push_back(ETX);
  return {frame, reply};
}

// Input: a batch seed, the garbage's length, the garbage, then three bytes per request.
//
// The promise: every request that ends 8 or more bytes after the garbage is answered, in
// order, and nothing is answered after them. A frame whose STX lies in the garbage ends or
// is dropped within its 9 bytes, so it reaches at most the first 8 bytes after the garbage:
// the requests wholly inside that window (a probe, or two probes) may be taken into a frame
// with the garbage, as the end rule says they are; any later one may not. Since no operand
// is 0x03, such a frame can only end at a request's end, and a dropped one sends the scan
// back to the next 0x02, at the latest the first request's STX; either way the scan is in
// step with the requests from there on. Under the old rule (resume after the byte at index
// 8) a block request that lost a byte shifts every later one out of step, and this fails.
void CheckRequestsAfterGarbage(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return;
  std::size_t garbage = std::min<std::size_t>(data[1] % (kMaxGarbage + 1), size - 2);
  Bytes stream(data + 2, data + 2 + garbage);
  std::vector<Bytes> promised;
  const std::size_t window = garbage + kLongFrameEnd;  // offset of the first byte past it
  for (std::size_t at = 2 + garbage; at + 3 <= size && promised.size() < kMaxRequests; at += 3) {
    Request r = MakeRequest(data + at);
    stream.insert(stream.end(), r.frame.begin(), r.frame.end());
    if (stream.size() > window) promised.push_back(r.reply);  // it ends at or past the window
  }

  auto run = std::make_unique<Run>();
  run->service.BeginDownload(CountingImage(), kFileSize);
  Batches batches(data[0]);
  for (std::size_t at = 0; at < stream.size();) {
    std::size_t batch = batches.Next(stream.size() - at);
    for (std::size_t i = 0; i < batch; ++i) run->queue.Put(stream[at + i]);
    at += batch;
    run->service.OnCommRxChar(1, 0);
    // A frame made of garbage may read as CMD_END; serving goes on, so that what the
    // requests get depends on frame assembly alone.
    run->service.m_State.m_Downloading = 1;
  }
  const std::vector<Bytes>& got = run->replies;
  Check(got.size() >= promised.size());
  for (std::size_t i = 0; i < promised.size(); ++i) {
    Check(got[got.size() - promised.size() + i] == promised[i]);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool quiet = [] {
    platform::SetMessageBoxShower([](const std::string&) {});
    return true;
  }();
  (void)quiet;
  if (size == 0) return 0;
  CheckAnyStream(data, size);
  CheckRequestsAfterGarbage(data, size);
  return 0;
}
