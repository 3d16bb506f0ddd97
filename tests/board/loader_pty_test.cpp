// The loader's C, built for this machine, on the far side of a pty, against vorn-serve on
// the near side: a clean download, and a bad line in each of its ways (a request byte lost,
// a reply byte lost, noise either way, a host that stalls). The line's faults are made in
// the loader's own read and write functions, where a UART's would show.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <ctime>
#include <set>
#include <thread>

#include "sim/pty_pair.h"
#include "support/byte_pattern.h"
#include "support/tool_test.h"
#include "vorn_loader.h"

namespace vorn {
namespace {

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using Bytes = std::vector<std::uint8_t>;

constexpr auto kLimit = 60s;
constexpr std::uint32_t kBase = 0x20002000u;
const std::string kServe = VORN_SERVE_PATH;

struct Chaos {
  std::set<int> dropRequestByte;          // frames (counted from 0) that lose their fourth byte
  std::set<int> noiseToHost;              // frames that junk goes ahead of
  std::set<std::uint64_t> dropReplyByte;  // received bytes, by position, that are lost
  std::set<std::uint64_t> noiseToTarget;  // positions where a junk byte comes in
  int stallAt = -1;                       // the frame at which vorn-serve is stopped for 1.5 s
};

struct PtyLine {
  int fd = -1;
  Chaos chaos;
  pid_t host = -1;
  int frames = 0;
  std::uint64_t received = 0;
  std::thread waker;

  void Write(const std::uint8_t* data, std::size_t size) {
    const int frame = frames++;
    if (frame == chaos.stallAt) {
      kill(host, SIGSTOP);
      waker = std::thread([pid = host] {
        std::this_thread::sleep_for(1500ms);
        kill(pid, SIGCONT);
      });
    }
    if (chaos.noiseToHost.count(frame)) Send(Bytes{0x55, 0x02, 0xAA, 0x00});
    Bytes bytes(data, data + size);
    if (chaos.dropRequestByte.count(frame) && size > 3) bytes.erase(bytes.begin() + 3);
    Send(bytes);
  }

  void Send(const Bytes& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
      ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
      } else {
        pollfd p{fd, POLLOUT, 0};
        poll(&p, 1, 100);
      }
    }
  }

  std::size_t Read(std::uint8_t* data, std::size_t max, std::uint32_t timeoutMs) {
    if (chaos.noiseToTarget.erase(received)) {
      data[0] = 0x02;  // a start byte out of nowhere: the worst junk for a reply
      return 1;
    }
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(timeoutMs)) <= 0 || !(p.revents & POLLIN)) return 0;
    std::uint8_t buffer[4096];
    ssize_t n = ::read(fd, buffer, std::min(max, sizeof buffer));
    if (n <= 0) return 0;
    std::size_t kept = 0;
    for (ssize_t i = 0; i < n; ++i) {
      if (!chaos.dropReplyByte.count(received++)) data[kept++] = buffer[i];
    }
    return kept;  // all of it lost: as if nothing came, the caller waits again
  }
};

vorn_loader_io IoOver(PtyLine& line) {
  vorn_loader_io io;
  io.user = &line;
  io.write = [](void* user, const std::uint8_t* data, std::size_t size) {
    static_cast<PtyLine*>(user)->Write(data, size);
  };
  io.read = [](void* user, std::uint8_t* data, std::size_t max, std::uint32_t timeoutMs) {
    return static_cast<PtyLine*>(user)->Read(data, max, timeoutMs);
  };
  io.millis = [](void*) {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::uint32_t>(t.tv_sec * 1000 + t.tv_nsec / 1000000);
  };
  return io;
}

struct ChaosCase {
  const char* name;
  Chaos chaos;
  bool retried;
};

class LoaderOnPty : public testing_support::ToolTest,
                    public testing::WithParamInterface<ChaosCase> {};

TEST_P(LoaderOnPty, LoadsTheWholeImage) {
  const Bytes payload = testing_support::BytePattern(100000, 5);
  Bytes image(VORN_IMAGE_HEADER_SIZE);
  vorn_image_make(image.data(), payload.data(), static_cast<std::uint32_t>(payload.size()), kBase,
                  kBase | 1u);
  image.insert(image.end(), payload.begin(), payload.end());
  WriteFile("image.vorn", image);
  sim::PtyPair pty;
  ASSERT_TRUE(pty.Create());
  LinkTo("line", pty.NearPath());
  ChildProcess serve;
  Start(serve, kServe, "serve", {"--device", Path("line"), "--require-complete", "image.vorn"});

  PtyLine line;
  line.fd = pty.Far();
  line.chaos = GetParam().chaos;
  line.host = serve.Pid();
  Bytes memory(128 * 1024, 0xEE);
  vorn_loader_config cfg{};
  cfg.block = 1024;
  cfg.probe_ms = 200;
  cfg.reply_ms = 300;
  cfg.quiet_ms = 50;
  cfg.retries = 20;
  cfg.end_gap_ms = 100;
  cfg.base = kBase;
  cfg.mem = memory.data();
  cfg.mem_size = static_cast<std::uint32_t>(memory.size());
  const vorn_loader_io io = IoOver(line);
  vorn_loader loader;
  vorn_loader_init(&loader, &io, &cfg);
  const vorn_loader_status status = vorn_loader_run(&loader);
  if (line.waker.joinable()) line.waker.join();
  EXPECT_EQ(status, VORN_LOADER_OK);
  EXPECT_TRUE(std::equal(payload.begin(), payload.end(), memory.begin()));
  EXPECT_EQ(memory[payload.size()], 0xEE);
  EXPECT_EQ(loader.retries > 0, GetParam().retried) << loader.retries;
  std::this_thread::sleep_for(300ms);  // vorn-serve reads the end before the line goes
  EXPECT_EQ(serve.Wait(kLimit), 0) << Err("serve");
}

template <class T>
Chaos With(T Chaos::*field, T value) {
  Chaos chaos;
  chaos.*field = std::move(value);
  return chaos;
}

// Frames count from 0: the first probe, then (with the host answering at once) the header's
// request, then one a block. Reply positions count every byte received.
INSTANTIATE_TEST_SUITE_P(
    Line, LoaderOnPty,
    testing::Values(
        ChaosCase{"Clean", Chaos{}, false},
        ChaosCase{"LostRequestBytes", With(&Chaos::dropRequestByte, {1, 5, 40, 98}), true},
        ChaosCase{"LostReplyBytes", With(&Chaos::dropReplyByte, {4, 100, 5000, 50000, 99000}),
                  true},
        // vorn drops the frame the junk began and finds the request behind it: nothing lost.
        ChaosCase{"NoiseToTheHost", With(&Chaos::noiseToHost, {2, 3, 50, 99}), false},
        ChaosCase{"NoiseToTheTarget", With(&Chaos::noiseToTarget, {30, 4000, 70000}), true},
        ChaosCase{"StalledHost", With(&Chaos::stallAt, 20), true}),
    [](const testing::TestParamInfo<ChaosCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace vorn
