// The loader's state machine, the C built for this machine, against a scripted host: a
// fake line whose clock moves only when the loader waits, so that time-outs cost nothing.
// Each case spoils the exchange in one way and says what the loader must make of it.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "boot_host.h"
#include "support/byte_pattern.h"
#include "vorn_loader.h"

namespace vorn {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::uint32_t kBase = 0x20002000u;

// The host's side: answers each frame the loader writes (the loader writes one frame per
// call) from the file, as vorn does, unless a fault says otherwise.
struct FakeLine : boardtest::ScriptedLine {
  Bytes file;
  std::vector<Bytes> frames;  // every write of the loader
  int answered = 0;           // requests answered so far, probes included

  int silentProbes = 0;         // probes ignored before the host starts serving
  std::set<int> silent;         // requests (numbered from 0, probes included) not answered
  int silentFrom = -1;          // from this request on, nothing is answered
  std::set<int> dropByte;       // requests whose reply loses its fourth byte
  std::set<int> noiseBefore;    // requests whose reply comes after line noise
  std::set<int> badEtx;         // requests whose reply ends with a wrong byte
  std::set<int> answeredTwice;  // requests whose reply comes twice (a late duplicate)
  std::set<int> late;           // requests answered only once the next frame has come
  Bytes held;                   // a late reply, sent before the next one

  void Write(const std::uint8_t* data, std::size_t size) {
    frames.emplace_back(data, data + size);
    const Bytes& f = frames.back();
    if (size == 3 && f[1] == 0x01 && silentProbes > 0) {
      --silentProbes;
      return;
    }
    Bytes reply;
    if (size == 3 && f[1] == 0x01) reply = {0x02, 0x01, 0x0A, 0x03};
    if (size == 9 && f[1] == 0x02) reply = boardtest::BlockReply(file, f.data());
    if (reply.empty()) return;  // the end, and the byte after it
    const int n = answered++;
    if (silent.count(n) || (silentFrom >= 0 && n >= silentFrom)) return;
    toTarget.insert(toTarget.end(), held.begin(), held.end());
    held.clear();
    if (late.count(n)) {
      held = reply;
      return;
    }
    if (dropByte.count(n)) reply.erase(reply.begin() + 3);
    if (badEtx.count(n)) reply.back() = 0x55;
    if (noiseBefore.count(n)) toTarget.insert(toTarget.end(), {0x00, 0xFF, 0x02});
    toTarget.insert(toTarget.end(), reply.begin(), reply.end());
    if (answeredTwice.count(n)) toTarget.insert(toTarget.end(), reply.begin(), reply.end());
  }

  bool EndSent() const {
    for (std::size_t i = 0; i + 1 < frames.size(); ++i) {
      if (frames[i] == Bytes{0x02, 0x0A, 0x03}) return frames[i + 1] == Bytes{'\n'};
    }
    return false;
  }
};

using boardtest::IoOver;

Bytes MakeImage(const Bytes& payload, std::uint32_t load = kBase) {
  Bytes image(VORN_IMAGE_HEADER_SIZE);
  vorn_image_make(image.data(), payload.data(), static_cast<std::uint32_t>(payload.size()), load,
                  load | 1u);
  image.insert(image.end(), payload.begin(), payload.end());
  return image;
}

struct LoaderCase {
  const char* name;
  std::function<void(FakeLine&, vorn_loader_config&)> arrange;
  vorn_loader_status status;
  std::uint32_t retries;
  bool endSent;
};

class LoaderRun : public testing::TestWithParam<LoaderCase> {};

TEST_P(LoaderRun, EndsAsItShould) {
  const LoaderCase& c = GetParam();
  const Bytes payload = testing_support::BytePattern(5000, 3);
  FakeLine line;
  line.file = MakeImage(payload);
  Bytes memory(8192, 0xEE);
  vorn_loader_config cfg{};
  cfg.block = 1024;
  cfg.probe_ms = 200;
  cfg.reply_ms = 500;
  cfg.quiet_ms = 20;
  cfg.retries = 3;
  cfg.end_gap_ms = 100;
  cfg.base = kBase;
  cfg.mem = memory.data();
  cfg.mem_size = static_cast<std::uint32_t>(memory.size());
  c.arrange(line, cfg);
  const vorn_loader_io io = IoOver(line);
  vorn_loader loader;
  vorn_loader_init(&loader, &io, &cfg);

  EXPECT_EQ(vorn_loader_run(&loader), c.status);
  EXPECT_EQ(loader.retries, c.retries);
  EXPECT_EQ(line.EndSent(), c.endSent);
  if (c.status == VORN_LOADER_OK) {
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(), memory.begin()));
    EXPECT_EQ(loader.header.size, payload.size());
    EXPECT_EQ(loader.header.entry, kBase | 1u);
    EXPECT_EQ(memory[payload.size()], 0xEE);  // nothing written past the payload
  }
}

// Request numbers count from 0: the first probe that is answered, the header, then blocks.
INSTANTIATE_TEST_SUITE_P(
    Loader, LoaderRun,
    testing::Values(
        LoaderCase{"Clean", [](FakeLine&, vorn_loader_config&) {}, VORN_LOADER_OK, 0, true},
        LoaderCase{"OneByteBlocks", [](FakeLine&, vorn_loader_config& c) { c.block = 1; },
                   VORN_LOADER_OK, 0, true},
        LoaderCase{"OddBlocks", [](FakeLine&, vorn_loader_config& c) { c.block = 777; },
                   VORN_LOADER_OK, 0, true},
        LoaderCase{"OneBlockForAll", [](FakeLine&, vorn_loader_config& c) { c.block = 65535; },
                   VORN_LOADER_OK, 0, true},
        LoaderCase{"HostNotServingYet",
                   [](FakeLine& l, vorn_loader_config&) { l.silentProbes = 7; }, VORN_LOADER_OK, 0,
                   true},
        LoaderCase{"LateProbeAnswers",
                   [](FakeLine& l, vorn_loader_config&) { l.answeredTwice = {0}; }, VORN_LOADER_OK,
                   0, true},
        LoaderCase{"LostReplyByte", [](FakeLine& l, vorn_loader_config&) { l.dropByte = {3}; },
                   VORN_LOADER_OK, 1, true},
        LoaderCase{"LostHeaderByte", [](FakeLine& l, vorn_loader_config&) { l.dropByte = {1}; },
                   VORN_LOADER_OK, 1, true},
        LoaderCase{"NoiseBeforeAReply",
                   [](FakeLine& l, vorn_loader_config&) {
                     l.noiseBefore = {2, 4};
                   },
                   VORN_LOADER_OK, 2, true},
        LoaderCase{"WrongEnd", [](FakeLine& l, vorn_loader_config&) { l.badEtx = {5}; },
                   VORN_LOADER_OK, 1, true},
        // Answered after the loader gave up waiting: the retry gets two answers.
        LoaderCase{"LateReply", [](FakeLine& l, vorn_loader_config&) { l.late = {2}; },
                   VORN_LOADER_OK, 1, true},
        LoaderCase{"LateHeader", [](FakeLine& l, vorn_loader_config&) { l.late = {1}; },
                   VORN_LOADER_OK, 1, true},
        LoaderCase{"StalledHostComesBack",
                   [](FakeLine& l, vorn_loader_config&) {
                     l.silent = {3, 4, 5};
                   },
                   VORN_LOADER_OK, 3, true},
        LoaderCase{"HostGoneForGood", [](FakeLine& l, vorn_loader_config&) { l.silentFrom = 3; },
                   VORN_LOADER_LINE_FAILED, 3, false},
        LoaderCase{"NoHost",
                   [](FakeLine& l, vorn_loader_config& c) {
                     l.silentProbes = 1000;
                     c.probe_tries = 5;
                   },
                   VORN_LOADER_NO_ANSWER, 0, false},
        LoaderCase{"NotAnImage", [](FakeLine& l, vorn_loader_config&) { l.file[1] ^= 1; },
                   VORN_LOADER_BAD_HEADER, 0, true},
        LoaderCase{"DamagedHeader", [](FakeLine& l, vorn_loader_config&) { l.file[9] ^= 1; },
                   VORN_LOADER_BAD_HEADER, 0, true},
        LoaderCase{
            "DamagedPayload",
            [](FakeLine& l, vorn_loader_config&) { l.file[VORN_IMAGE_HEADER_SIZE + 4999] ^= 1; },
            VORN_LOADER_BAD_CRC, 0, true},
        LoaderCase{"TooLarge", [](FakeLine&, vorn_loader_config& c) { c.mem_size = 4999; },
                   VORN_LOADER_NO_ROOM, 0, true},
        LoaderCase{
            "BelowTheMemory",
            [](FakeLine& l, vorn_loader_config&) { l.file = MakeImage(Bytes(16, 1), kBase - 4); },
            VORN_LOADER_NO_ROOM, 0, true},
        LoaderCase{"PastTheMemory",
                   [](FakeLine& l, vorn_loader_config&) {
                     l.file = MakeImage(Bytes(16, 1), kBase + 8190);
                   },
                   VORN_LOADER_NO_ROOM, 0, true},
        LoaderCase{"UpToTheLastByte",
                   [](FakeLine& l, vorn_loader_config& c) {
                     c.mem_size = 5000;
                     (void)l;
                   },
                   VORN_LOADER_OK, 0, true}),
    [](const testing::TestParamInfo<LoaderCase>& p) { return std::string(p.param.name); });

// What goes out on the line, frame by frame, for a clean run of a payload of 2500 bytes in
// blocks of 1000: each block asked for at its offset past the header, the last one cut to
// what is left.
TEST(LoaderFrames, AskForEachBlockThenEnd) {
  const Bytes payload = testing_support::BytePattern(2500, 9);
  FakeLine line;
  line.file = MakeImage(payload);
  Bytes memory(4096);
  vorn_loader_config cfg{};
  cfg.block = 1000;
  cfg.probe_ms = 100;
  cfg.reply_ms = 100;
  cfg.quiet_ms = 10;
  cfg.base = kBase;
  cfg.mem = memory.data();
  cfg.mem_size = 4096;
  const vorn_loader_io io = IoOver(line);
  vorn_loader loader;
  vorn_loader_init(&loader, &io, &cfg);
  ASSERT_EQ(vorn_loader_run(&loader), VORN_LOADER_OK);
  const std::vector<Bytes> expected = {
      {0x02, 0x01, 0x03},
      {0x02, 0x02, 24, 0, 0, 0, 0, 0, 0x03},
      {0x02, 0x02, 0xE8, 0x03, 24, 0, 0, 0, 0x03},
      {0x02, 0x02, 0xE8, 0x03, 0x00, 0x04, 0, 0, 0x03},  // 1024 = 24 + 1000
      {0x02, 0x02, 0xF4, 0x01, 0xE8, 0x07, 0, 0, 0x03},  // 500 bytes at 2024
      {0x02, 0x0A, 0x03},
      {'\n'},
  };
  EXPECT_EQ(line.frames, expected);
  EXPECT_EQ(loader.requests, 5u);
}

}  // namespace
}  // namespace vorn
