#pragma once
// The bytes both ends of the Wine serial tests agree on: a stream that a seed fixes, so either
// side can make or check a block of any length without sending it twice.
//
// The commands the test sends to the pty peer, each a byte and little-endian 32-bit operands:
//   'S' n seed   the peer sends n bytes of the stream
//   'C' n seed   the peer takes the next n bytes, checks them against the stream, answers
//                'K' (all equal) or 'X'
//   'Q' ms       the peer stops reading for ms, then discards what came and answers 'R'
//   'H'          the peer hangs up the line and ends

#include <cstdint>

namespace vorn::wine_line {

class Pattern {
 public:
  explicit Pattern(std::uint32_t seed) : state_(seed * 2654435761u + 1u) {
    if (state_ == 0) state_ = 1;
  }
  std::uint8_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<std::uint8_t>(state_ >> 24);
  }

 private:
  std::uint32_t state_;
};

}  // namespace vorn::wine_line
