#pragma once
// A NOR flash for the bootloader's host-built tests: pages of given sizes that erase to 0xFF,
// programming by whole aligned words that can only turn bits from 1 to 0, and a power cut
// after a chosen number of operations that leaves the operation under way half done.

#include <cstdint>
#include <vector>

#include "vorn_boot.h"

namespace vorn::boardtest {

class FlashModel {
 public:
  // pageSizes from base on; the flash is their sum. Never-written flash holds 0x00, as QEMU's
  // microbit shows it, so that nothing passes for erased that was not erased.
  FlashModel(std::uint32_t base, std::vector<std::uint32_t> pageSizes)
      : base_(base), pages_(std::move(pageSizes)) {
    std::uint32_t size = 0;
    for (std::uint32_t p : pages_) size += p;
    bytes_.assign(size, 0x00);
  }

  vorn_flash Interface() {
    vorn_flash f;
    f.user = this;
    f.page_size = [](void* u, std::uint32_t a) { return static_cast<FlashModel*>(u)->PageSize(a); };
    f.erase_page = [](void* u, std::uint32_t a) { return static_cast<FlashModel*>(u)->Erase(a); };
    f.program = [](void* u, std::uint32_t a, const std::uint32_t* w, std::uint32_t n) {
      return static_cast<FlashModel*>(u)->Program(a, w, n);
    };
    f.map = [](void* u, std::uint32_t a) -> const std::uint8_t* {
      return static_cast<FlashModel*>(u)->At(a);
    };
    return f;
  }

  // The size of the page that starts at address, 0 when none starts there.
  std::uint32_t PageSize(std::uint32_t address) const {
    std::uint32_t at = base_;
    for (std::uint32_t p : pages_) {
      if (at == address) return p;
      at += p;
    }
    return 0;
  }

  int Erase(std::uint32_t address) {
    const std::uint32_t size = PageSize(address);
    if (size == 0) return ++misuse, 0;
    if (!Spend()) return 0;
    const std::uint32_t n = cut_ ? size / 2 : size;
    for (std::uint32_t i = 0; i < n; ++i) bytes_[address - base_ + i] = 0xFF;
    ++erases;
    return !cut_;
  }

  int Program(std::uint32_t address, const std::uint32_t* words, std::uint32_t count) {
    if (address % 4 || address < base_ || address - base_ + 4ull * count > bytes_.size())
      return ++misuse, 0;
    if (!Spend()) return 0;
    const std::uint32_t n = cut_ ? count / 2 : count;
    for (std::uint32_t i = 0; i < n; ++i) {
      for (int k = 0; k < 4; ++k) {
        std::uint8_t& b = bytes_[address - base_ + 4 * i + k];
        const auto v = static_cast<std::uint8_t>(words[i] >> (8 * k));
        if (v & ~b) ++overwrites;  // a 1 asked for where a 0 already is: not erased first
        b &= v;
      }
    }
    ++programs;
    return !cut_;
  }

  const std::uint8_t* At(std::uint32_t address) const { return bytes_.data() + (address - base_); }
  std::uint8_t* Bytes(std::uint32_t address) { return bytes_.data() + (address - base_); }

  // The power goes at the operation after the next ops, which is left half done.
  void CutPowerAfter(int ops) { opsLeft_ = ops; }
  void PowerBack() {
    opsLeft_ = -1;
    cut_ = dead_ = false;
  }
  bool Dead() const { return dead_; }

  int erases = 0, programs = 0;
  int overwrites = 0;  // programming that would need a 0 turned back into a 1
  int misuse = 0;      // erases off a page's start, unaligned or outside words

 private:
  bool Spend() {
    if (dead_) return false;
    if (opsLeft_ == 0) {
      cut_ = true;
      dead_ = true;
      return true;  // this one half done, then nothing
    }
    if (opsLeft_ > 0) --opsLeft_;
    return true;
  }

  std::uint32_t base_;
  std::vector<std::uint32_t> pages_;
  std::vector<std::uint8_t> bytes_;
  int opsLeft_ = -1;
  bool cut_ = false, dead_ = false;
};

}  // namespace vorn::boardtest
