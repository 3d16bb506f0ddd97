#pragma once
// Test files whose bytes look random, so that a byte served from the wrong place shows.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorn::testing_support {

inline std::vector<std::uint8_t> BytePattern(std::size_t size, std::uint32_t seed) {
  std::vector<std::uint8_t> bytes(size);
  std::uint32_t x = seed;
  for (auto& b : bytes) {
    x = x * 1664525u + 1013904223u;
    b = static_cast<std::uint8_t>(x >> 24);
  }
  return bytes;
}

}  // namespace vorn::testing_support
