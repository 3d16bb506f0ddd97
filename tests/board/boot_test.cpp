// The bootloader's C, built for this machine, on a flash model against a scripted host whose
// clock moves only when the bootloader waits: what it keeps, refuses and starts, a power cut
// at every flash operation, and a chaos run of lost and damaged bytes.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <random>

#include "boot_host.h"
#include "flash_model.h"
#include "support/byte_pattern.h"
#include "vorn_boot.h"

namespace vorn {
namespace {

using boardtest::FlashModel;
using boardtest::Host;
using boardtest::IoOver;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kHeaderPage = 0x1C00, kApp = 0x2000, kPage = 1024, kPages = 24;

// A payload that starts as an application does: its stack, then its reset handler inside it.
Bytes App(std::size_t size, std::uint32_t seed) {
  Bytes app = testing_support::BytePattern(size, seed);
  const std::uint32_t vectors[2] = {0x20004000u, kApp + 0x41u};
  for (int i = 0; i < 8; ++i) app[i] = static_cast<std::uint8_t>(vectors[i / 4] >> (8 * (i % 4)));
  return app;
}

Bytes Image(const Bytes& payload, std::uint32_t load = kApp) {
  Bytes image(VORN_IMAGE_HEADER_SIZE);
  vorn_image_make(image.data(), payload.data(), static_cast<std::uint32_t>(payload.size()), load,
                  load + 0x41u);
  image.insert(image.end(), payload.begin(), payload.end());
  return image;
}

struct Board {
  FlashModel flash{0, std::vector<std::uint32_t>(kApp / kPage + kPages, kPage)};
  std::vector<std::uint32_t> buffer = std::vector<std::uint32_t>(1024 / 4);
  std::uint16_t block = 256;
  std::uint32_t passes = 4;

  vorn_boot_result Round(Host& host, vorn_boot* out = nullptr) {
    vorn_boot b;
    Boot(host, b);
    const vorn_boot_result r = vorn_boot_round(&b);
    if (out) *out = b;
    return r;
  }

  void Boot(Host& host, vorn_boot& b) {
    vorn_boot_config cfg{};
    cfg.line.block = block;
    cfg.line.probe_ms = 100;
    cfg.line.reply_ms = 200;
    cfg.line.quiet_ms = 20;
    cfg.line.retries = 10;
    cfg.line.end_gap_ms = 50;
    cfg.wait_ms = 1000;
    cfg.header_address = kHeaderPage;
    cfg.app_base = kApp;
    cfg.app_size = kPages * kPage;
    cfg.buffer = buffer.data();
    cfg.buffer_size = static_cast<std::uint32_t>(buffer.size() * 4);
    cfg.passes = passes;
    const vorn_loader_io io = IoOver(host);
    const vorn_flash f = flash.Interface();
    vorn_boot_init(&b, &io, &f, &cfg);
  }

  // What a reset would start: empty when nothing.
  Bytes Resident() {
    Host nobody;
    nobody.present = false;
    vorn_boot b;
    Boot(nobody, b);
    if (!vorn_boot_resident(&b)) return {};
    const std::uint32_t size =
        flash.At(kHeaderPage)[4] | flash.At(kHeaderPage)[5] << 8 | flash.At(kHeaderPage)[6] << 16;
    return Bytes(flash.At(kApp), flash.At(kApp) + size);
  }

  void Load(const Bytes& payload) {
    Host host;
    host.file = Image(payload);
    ASSERT_EQ(Round(host), VORN_BOOT_LOADED);
    ASSERT_EQ(Resident(), payload);
  }
};

TEST(Boot, NoHostAndNothingInFlashStartsNothing) {
  Board board;
  Host nobody;
  nobody.present = false;
  EXPECT_EQ(board.Round(nobody), VORN_BOOT_NO_HOST);
  EXPECT_EQ(board.Resident(), Bytes{});
  EXPECT_EQ(board.flash.erases + board.flash.programs, 0);
}

// A port whose application does not begin at a page's start: the write fails, it does
// not loop, and nothing is left valid.
TEST(Boot, ApplicationOffAPageStartFailsTheWrite) {
  Board board;
  std::vector<std::uint32_t> pages = {kHeaderPage, 512};
  pages.resize(12, 4096);  // pages at 0x1E00, 0x2E00, ...: none at 0x2000
  board.flash = FlashModel(0, pages);
  Host host;
  host.file = Image(App(3000, 4));
  EXPECT_EQ(board.Round(host), VORN_BOOT_FLASH_FAILED);
  EXPECT_EQ(board.Resident(), Bytes{});
}

class BlockAndSize : public testing::TestWithParam<std::tuple<int, int>> {};

// Blocks that fit a page, span pages or exceed the buffer; payloads that end inside a word,
// on a page's end, or fill the room.
TEST_P(BlockAndSize, LoadsKeepsAndStarts) {
  Board board;
  board.block = static_cast<std::uint16_t>(std::get<0>(GetParam()));
  const Bytes payload = App(static_cast<std::size_t>(std::get<1>(GetParam())), 7);
  Host host;
  host.file = Image(payload);
  vorn_boot b;
  ASSERT_EQ(board.Round(host, &b), VORN_BOOT_LOADED);
  EXPECT_EQ(host.ends, 1);
  EXPECT_EQ(b.passes, 2u);
  EXPECT_EQ(b.pages, (payload.size() + kPage - 1) / kPage);
  EXPECT_EQ(board.Resident(), payload);
  EXPECT_EQ(board.flash.overwrites, 0);
  EXPECT_EQ(board.flash.misuse, 0);
  std::uint32_t stack = 0, reset = 0;
  vorn_boot_entry(&b, &stack, &reset);
  EXPECT_EQ(stack, 0x20004000u);
  EXPECT_EQ(reset, kApp + 0x41u);
}

INSTANTIATE_TEST_SUITE_P(Boot, BlockAndSize,
                         testing::Combine(testing::Values(64, 1000, 4096),
                                          testing::Values(4097, 3 * 1024, 24 * 1024)));

struct RefusedCase {
  const char* name;
  std::function<Bytes(const Bytes& payload)> file;
  vorn_boot_status status;
};

class Refused : public testing::TestWithParam<RefusedCase> {};

// A wrong file is refused before anything is erased: the old application stays and starts.
TEST_P(Refused, KeepsTheOldApplication) {
  Board board;
  const Bytes old = App(5000, 1);
  ASSERT_NO_FATAL_FAILURE(board.Load(old));
  const int erases = board.flash.erases;
  Host host;
  host.file = GetParam().file(App(6000, 2));
  vorn_boot b;
  EXPECT_EQ(board.Round(host, &b), VORN_BOOT_REFUSED);
  EXPECT_EQ(b.status, GetParam().status);
  EXPECT_EQ(host.ends, 1);
  EXPECT_EQ(board.flash.erases, erases);
  EXPECT_EQ(board.Resident(), old);
}

INSTANTIATE_TEST_SUITE_P(
    Boot, Refused,
    testing::Values(
        RefusedCase{"NotAnImage", [](const Bytes& p) { return p; }, VORN_BOOT_BAD_HEADER},
        RefusedCase{"DamagedHeader",
                    [](const Bytes& p) {
                      Bytes i = Image(p);
                      i[6] ^= 1;
                      return i;
                    },
                    VORN_BOOT_BAD_HEADER},
        RefusedCase{"BadCrc",
                    [](const Bytes& p) {
                      Bytes i = Image(p);
                      i[VORN_IMAGE_HEADER_SIZE + 3000] ^= 0x10;
                      return i;
                    },
                    VORN_BOOT_BAD_CRC},
        RefusedCase{"TooLarge", [](const Bytes&) { return Image(App(kPages * kPage + 1, 3)); },
                    VORN_BOOT_NO_ROOM},
        RefusedCase{"ElsewhereInFlash", [](const Bytes& p) { return Image(p, kApp + kPage); },
                    VORN_BOOT_NO_ROOM},
        RefusedCase{"NoVectorTable",
                    [](const Bytes&) { return Image(testing_support::BytePattern(6000, 4)); },
                    VORN_BOOT_BAD_VECTORS}),
    [](const testing::TestParamInfo<RefusedCase>& p) { return std::string(p.param.name); });

// The host goes away at every stage: during the check pass the old application stays; once
// the write has begun nothing is valid; either way the next download completes.
TEST(Boot, LineLostAtAnyRequest) {
  const Bytes old = App(3000, 5), next = App(7000, 6);
  const int checkRequests = 1 + 7000 / 256 + 1;  // the header and the check pass
  for (int silentFrom = 1; silentFrom < 2 * checkRequests; silentFrom += 3) {
    SCOPED_TRACE("host gone after request " + std::to_string(silentFrom));
    Board board;
    ASSERT_NO_FATAL_FAILURE(board.Load(old));
    Host host;
    host.file = Image(next);
    host.silentFrom = silentFrom;
    EXPECT_EQ(board.Round(host), VORN_BOOT_LINE_LOST);
    EXPECT_EQ(host.ends, 0);
    EXPECT_EQ(board.Resident(), silentFrom <= checkRequests ? old : Bytes{});
    ASSERT_NO_FATAL_FAILURE(board.Load(next));
  }
}

// The power goes at each flash operation in turn, the operation half done: what a reset then
// starts is the old application or nothing, never the half-written one.
TEST(Boot, PowerCutAtEveryFlashOperation) {
  const Bytes old = App(2500, 8), next = App(4500, 9);
  for (int ops = 0;; ++ops) {
    SCOPED_TRACE("power cut after " + std::to_string(ops) + " flash operations");
    Board board;
    ASSERT_NO_FATAL_FAILURE(board.Load(old));
    board.flash.CutPowerAfter(ops);
    Host host;
    host.file = Image(next);
    const vorn_boot_result r = board.Round(host);
    const bool cut = board.flash.Dead();
    board.flash.PowerBack();
    if (!cut) {  // past the last operation: the download was whole
      EXPECT_EQ(r, VORN_BOOT_LOADED);
      EXPECT_EQ(board.Resident(), next);
      EXPECT_GT(ops, 5);
      break;
    }
    const Bytes resident = board.Resident();
    EXPECT_TRUE(resident.empty()) << "started " << resident.size() << " bytes";
    ASSERT_NO_FATAL_FAILURE(board.Load(next));
  }
}

// Lost and damaged bytes on the line, at rates that spoil many requests and some passes: they
// cost retries, and what flash holds is the file's payload or nothing valid, never another.
TEST(Boot, ChaosCostsRetriesNeverAWrongImage) {
  int loaded = 0;
  for (std::uint32_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Board board;
    const Bytes payload = App(6000 + seed * 97, seed);
    Host host;
    host.file = Image(payload);
    host.random.seed(seed);
    host.loss = 0.0005;
    host.damage = 0.00001 * seed;
    vorn_boot b;
    const vorn_boot_result r = board.Round(host, &b);
    const Bytes resident = board.Resident();
    if (r == VORN_BOOT_LOADED) {
      ++loaded;
      EXPECT_EQ(resident, payload);
      EXPECT_GT(b.line.retries, 0u);
    } else {
      EXPECT_TRUE(resident.empty());
    }
    EXPECT_NE(r, VORN_BOOT_REFUSED) << "a good file refused: " << b.status;
    EXPECT_EQ(board.flash.overwrites, 0);
  }
  EXPECT_GE(loaded, 10);
}

}  // namespace
}  // namespace vorn
