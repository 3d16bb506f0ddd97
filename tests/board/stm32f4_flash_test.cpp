// The STM32F4 port's flash driver, built for this machine, against a model of the chip's
// flash controller (QEMU has none): the key sequence, sector erase, 32-bit programming that
// only turns bits from 1 to 0, the error flags; and the bootloader writing an application
// across sectors of three sizes through it.
#include <gtest/gtest.h>

#include <set>

#include "boot_host.h"
#include "flash.h"
#include "support/byte_pattern.h"
#include "vorn_boot.h"

namespace vorn {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kKey1 = 0x45670123u, kKey2 = 0xCDEF89ABu;
constexpr std::uint32_t kPg = 1u << 0, kSer = 1u << 1, kStrt = 1u << 16, kLock = 1u << 31;
constexpr std::uint32_t kEop = 1u << 0, kWrperr = 1u << 4, kPgaerr = 1u << 5, kPgperr = 1u << 6,
                        kPgserr = 1u << 7;
constexpr std::uint32_t kHeader = 0x08004000u, kApp = 0x08008000u;

// The controller as the reference manual describes it, with every misuse counted.
struct Controller {
  Bytes flash = Bytes(STM32_FLASH_END - STM32_FLASH_BASE, 0xFF);
  std::uint32_t cr = kLock, sr = 0, acr = 0;
  int keyStep = 0;
  bool lockedOut = false;  // a wrong key: locked until reset
  std::set<int> writeProtected;
  int erases = 0, stores = 0, overwrites = 0, ignoredWrites = 0, lockedAfterUse = 0;

  static int Sector(std::uint32_t address) {
    const std::uint32_t off = address - STM32_FLASH_BASE;
    if (off < 0x10000) return static_cast<int>(off / 0x4000);
    if (off < 0x20000) return 4;
    return 5 + static_cast<int>((off - 0x20000) / 0x20000);
  }
  static std::uint32_t SectorStart(int n) {
    if (n < 4) return STM32_FLASH_BASE + 0x4000u * n;
    if (n == 4) return STM32_FLASH_BASE + 0x10000;
    return STM32_FLASH_BASE + 0x20000u + 0x20000u * (n - 5);
  }

  void Write(std::uint32_t reg, std::uint32_t v) {
    switch (reg) {
      case STM32_FLASH_KEYR:
        if (lockedOut || !(cr & kLock)) {
          lockedOut = true;
        } else if (keyStep == 0 && v == kKey1) {
          keyStep = 1;
        } else if (keyStep == 1 && v == kKey2) {
          keyStep = 0;
          cr &= ~kLock;
        } else {
          lockedOut = true;
        }
        break;
      case STM32_FLASH_SR:
        sr &= ~(v & 0xF3u);
        break;  // write 1 to clear
      case STM32_FLASH_ACR:
        acr = v;
        break;
      case STM32_FLASH_CR:
        if (cr & kLock) {
          ++ignoredWrites;
          break;
        }
        if (v & kLock) ++lockedAfterUse;
        cr = v & ~kStrt;
        if ((v & kStrt) && (v & kSer)) Erase(static_cast<int>((v >> 3) & 0xF));
        break;
    }
  }

  void Erase(int sector) {
    if (sector > 11) return;
    if (writeProtected.count(sector)) {
      sr |= kWrperr;
      return;
    }
    const std::uint32_t start = SectorStart(sector) - STM32_FLASH_BASE;
    const std::uint32_t end = sector == 11 ? static_cast<std::uint32_t>(flash.size())
                                           : SectorStart(sector + 1) - STM32_FLASH_BASE;
    std::fill(flash.begin() + start, flash.begin() + end, 0xFF);
    ++erases;
    sr |= kEop;
  }

  void Store(std::uint32_t address, std::uint32_t word) {
    if (!(cr & kPg) || (cr & kLock) || (cr & kSer)) {
      sr |= kPgserr;
      return;
    }
    if (((cr >> 8) & 3u) != 2u) {
      sr |= kPgperr;
      return;
    }
    if (address % 4) {
      sr |= kPgaerr;
      return;
    }
    if (writeProtected.count(Sector(address))) {
      sr |= kWrperr;
      return;
    }
    for (int k = 0; k < 4; ++k) {
      std::uint8_t& b = flash[address - STM32_FLASH_BASE + static_cast<std::uint32_t>(k)];
      const auto v = static_cast<std::uint8_t>(word >> (8 * k));
      if (v & ~b) ++overwrites;
      b &= v;
    }
    ++stores;
    sr |= kEop;
  }

  std::uint32_t Word(std::uint32_t address) const {
    const std::uint8_t* p = &flash[address - STM32_FLASH_BASE];
    return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24;
  }
};

Controller* model = nullptr;

class Stm32Flash : public testing::Test {
 protected:
  void SetUp() override { model = &chip; }
  void TearDown() override { model = nullptr; }
  Controller chip;
};

TEST_F(Stm32Flash, SectorSizesFollowTheMap) {
  EXPECT_EQ(stm32_flash_sector_size(0x08000000u), 16384u);
  EXPECT_EQ(stm32_flash_sector_size(0x0800C000u), 16384u);
  EXPECT_EQ(stm32_flash_sector_size(0x08010000u), 65536u);
  EXPECT_EQ(stm32_flash_sector_size(0x08020000u), 131072u);
  EXPECT_EQ(stm32_flash_sector_size(0x080E0000u), 131072u);
  EXPECT_EQ(stm32_flash_sector_size(0x08000004u), 0u);  // not a sector's start
  EXPECT_EQ(stm32_flash_sector_size(0x08100000u), 0u);
}

TEST_F(Stm32Flash, EraseProgramReadBackAndLockAgain) {
  std::fill(chip.flash.begin(), chip.flash.end(), 0x00);  // all programmed
  ASSERT_EQ(stm32_flash_erase(0x08010000u), 1);
  EXPECT_EQ(chip.Word(0x08010000u), 0xFFFFFFFFu);
  EXPECT_EQ(chip.Word(0x0801FFFCu), 0xFFFFFFFFu);
  EXPECT_EQ(chip.Word(0x08020000u), 0u) << "the next sector is left alone";
  const std::uint32_t words[3] = {0x12345678u, 0xFFFF0000u, 0xA5A5A5A5u};
  ASSERT_EQ(stm32_flash_program(0x08010100u, words, 3), 1);
  EXPECT_EQ(chip.Word(0x08010100u), 0x12345678u);
  EXPECT_EQ(chip.Word(0x08010108u), 0xA5A5A5A5u);
  EXPECT_EQ(chip.overwrites, 0);
  EXPECT_EQ(chip.ignoredWrites, 0);
  EXPECT_TRUE(chip.cr & kLock) << "locked again after use";
  EXPECT_EQ(chip.lockedAfterUse, 2);
}

TEST_F(Stm32Flash, ProgrammingOverProgrammedBitsIsCaughtByTheModel) {
  // The driver does what it is told; it is the bootloader's rule to erase first, and the
  // model shows what happens when nobody does.
  const std::uint32_t zero = 0, ones = 0xFFFFFFFFu;
  ASSERT_EQ(stm32_flash_program(0x08008000u, &zero, 1), 1);
  ASSERT_EQ(stm32_flash_program(0x08008000u, &ones, 1), 1);
  EXPECT_EQ(chip.Word(0x08008000u), 0u) << "bits never go back to 1 without an erase";
  EXPECT_EQ(chip.overwrites, 4);
}

TEST_F(Stm32Flash, ErrorsAreReported) {
  chip.writeProtected = {6};
  EXPECT_EQ(stm32_flash_erase(0x08040000u), 0);
  const std::uint32_t w = 0;
  EXPECT_EQ(stm32_flash_program(0x08040000u, &w, 1), 0);
  EXPECT_EQ(stm32_flash_erase(0x08040004u), 0) << "not a sector's start";
  EXPECT_EQ(stm32_flash_program(0x08008002u, &w, 1), 0) << "unaligned";
  EXPECT_EQ(stm32_flash_program(0x080FFFFCu, &w, 2), 0) << "past the end";
  EXPECT_EQ(chip.erases, 0);
  // A later operation is not spoilt by the flags an earlier one left.
  EXPECT_EQ(stm32_flash_erase(0x08020000u), 1);
  EXPECT_FALSE(chip.lockedOut);
}

// The common bootloader on this port's layout: a 300 KiB application from sector 2 on, over
// the 16, 64 and 128 KiB sectors, each erased once before it is programmed.
TEST_F(Stm32Flash, TheBootloaderWritesAnApplicationAcrossSectors) {
  Bytes payload = testing_support::BytePattern(300 * 1024 + 6, 11);
  const std::uint32_t vectors[2] = {0x20020000u, kApp + 0x189u};
  for (int i = 0; i < 8; ++i)
    payload[i] = static_cast<std::uint8_t>(vectors[i / 4] >> (8 * (i % 4)));
  boardtest::Host host;
  host.file.resize(VORN_IMAGE_HEADER_SIZE);
  vorn_image_make(host.file.data(), payload.data(), static_cast<std::uint32_t>(payload.size()),
                  kApp, kApp + 0x189u);
  host.file.insert(host.file.end(), payload.begin(), payload.end());

  std::vector<std::uint32_t> buffer(1024);
  vorn_boot_config cfg{};
  cfg.line.block = 4096;
  cfg.line.probe_ms = 100;
  cfg.line.reply_ms = 200;
  cfg.line.quiet_ms = 20;
  cfg.line.retries = 3;
  cfg.wait_ms = 500;
  cfg.header_address = kHeader;
  cfg.app_base = kApp;
  cfg.app_size = STM32_FLASH_END - kApp;
  cfg.buffer = buffer.data();
  cfg.buffer_size = 4096;
  cfg.passes = 2;
  vorn_flash flash;
  flash.user = &chip;
  flash.page_size = [](void*, std::uint32_t a) { return stm32_flash_sector_size(a); };
  flash.erase_page = [](void*, std::uint32_t a) { return stm32_flash_erase(a); };
  flash.program = [](void*, std::uint32_t a, const std::uint32_t* w, std::uint32_t n) {
    return stm32_flash_program(a, w, n);
  };
  flash.map = [](void* u, std::uint32_t a) -> const std::uint8_t* {
    return &static_cast<Controller*>(u)->flash[a - STM32_FLASH_BASE];
  };
  const vorn_loader_io io = boardtest::IoOver(host);
  vorn_boot boot;
  vorn_boot_init(&boot, &io, &flash, &cfg);
  ASSERT_EQ(vorn_boot_round(&boot), VORN_BOOT_LOADED);
  EXPECT_EQ(boot.pages, 5u);  // sectors 2, 3 (16 KiB), 4 (64 KiB), 5, 6 (128 KiB)
  EXPECT_EQ(chip.erases, 6);  // and the header's sector 1
  EXPECT_EQ(chip.overwrites, 0);
  EXPECT_EQ(chip.ignoredWrites, 0);
  EXPECT_TRUE(
      std::equal(payload.begin(), payload.end(), chip.flash.begin() + (kApp - STM32_FLASH_BASE)));
  EXPECT_EQ(vorn_boot_resident(&boot), 1);
  EXPECT_EQ(chip.Word(0x08000000u), 0xFFFFFFFFu) << "sector 0, the bootloader's, untouched";
}

}  // namespace
}  // namespace vorn

// The driver's way to the registers and the flash words, here the model's.
extern "C" std::uint32_t stm32_flash_model_read(std::uint32_t reg) {
  using vorn::model;
  if (reg == STM32_FLASH_CR) return model->cr;
  if (reg == STM32_FLASH_SR) return model->sr;  // never busy: every operation is instant
  if (reg == STM32_FLASH_ACR) return model->acr;
  return 0;
}

extern "C" void stm32_flash_model_write(std::uint32_t reg, std::uint32_t value) {
  vorn::model->Write(reg, value);
}

extern "C" void stm32_flash_model_store(std::uint32_t address, std::uint32_t word) {
  vorn::model->Store(address, word);
}
