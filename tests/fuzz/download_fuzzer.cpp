// Any byte stream, cut into batches any way, through frame assembly and request handling:
// no crash, no access out of bounds, and every reply framed and sized as its request asks.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "download/download_service.h"
#include "platform/message_box.h"

namespace {

using namespace vorn;

constexpr std::uint32_t kFileSize = 300;

void Check(bool ok) {
  if (!ok) std::abort();
}

struct Run {
  CByteQueue queue;
  DownloadService service{queue, [](const std::uint8_t* reply, platform::DWORD n) {
                            Check(n >= 3 && reply[0] == 0x02 && reply[n - 1] == 0x03);
                            Check(n == 4 || reply[1] == 0x02);
                            return n;
                          }};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool quiet = [] {
    platform::SetMessageBoxShower([](const std::string&) {});
    return true;
  }();
  (void)quiet;
  if (size == 0) return 0;

  auto run = std::make_unique<Run>();
  auto image = std::make_unique<std::uint8_t[]>(kFileSize);
  for (std::uint32_t i = 0; i < kFileSize; ++i) image[i] = static_cast<std::uint8_t>(i);
  run->service.BeginDownload(std::move(image), kFileSize);

  // The first byte seeds the batch sizes; the rest is the stream.
  std::uint32_t seed = data[0];
  std::size_t at = 1;
  while (at < size) {
    seed = seed * 1103515245u + 12345u;
    std::size_t batch = std::min<std::size_t>(size - at, 1 + (seed >> 16) % 40);
    for (std::size_t i = 0; i < batch; ++i) run->queue.Put(data[at + i]);
    at += batch;
    run->service.OnCommRxChar(1, 0);
    if (run->service.m_State.m_Downloading == 0 && (seed & 0x100)) {
      // The target ended; a new download starts, as the user would start one.
      auto next = std::make_unique<std::uint8_t[]>(kFileSize);
      std::memset(next.get(), 0xA5, kFileSize);
      run->service.FinishDownload();
      run->service.BeginDownload(std::move(next), kFileSize);
    }
  }
  Check(run->service.m_State.m_Reply == nullptr);
  return 0;
}
