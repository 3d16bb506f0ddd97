#pragma once
// SHA-256 of a byte range, fed at once or in pieces.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace vorn::tools {

class Sha256 {
 public:
  using Digest = std::array<std::uint8_t, 32>;

  Sha256();
  void Update(const std::uint8_t* data, std::size_t size);
  // The digest of everything fed so far; the object starts afresh afterwards.
  Digest Finish();

 private:
  void Compress(const std::uint8_t* block);

  std::array<std::uint32_t, 8> state_;
  std::array<std::uint8_t, 64> pending_{};
  std::size_t pendingSize_ = 0;
  std::uint64_t totalBytes_ = 0;
};

// The digest as 64 lower-case hex digits.
std::string HexText(const Sha256::Digest& digest);
std::string Sha256Hex(const std::uint8_t* data, std::size_t size);

}  // namespace vorn::tools
