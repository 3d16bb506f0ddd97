#pragma once
// Requests from the target: STX, a command byte, operands, ETX; 3 or 9 bytes, with no
// length field, checksum or escaping. Multi-byte operands are little-endian.

#include <cstdint>

namespace vorn {

inline constexpr std::uint8_t STX = 0x02;
inline constexpr std::uint8_t ETX = 0x03;

inline constexpr std::uint8_t CMD_PROBE = 0x01;
inline constexpr std::uint8_t CMD_READ_BLOCK = 0x02;
inline constexpr std::uint8_t CMD_OOPS = 0x03;
inline constexpr std::uint8_t CMD_END = 0x0A;

inline constexpr int kBlockRequestSize = 9;
inline constexpr int kShortFrameEnd = 2;  // index of ETX in a 3-byte frame
inline constexpr int kLongFrameEnd = 8;   // index of ETX in a 9-byte frame

// A block request: length and offset of the file bytes wanted.
struct RequestFrame {
  std::uint16_t length = 0;
  std::uint32_t offset = 0;

  // The 9 bytes a target sends for this request.
  void ToBlockRequest(std::uint8_t* frame) const {
    frame[0] = STX;
    frame[1] = CMD_READ_BLOCK;
    for (int i = 0; i < 2; ++i) frame[2 + i] = static_cast<std::uint8_t>(length >> (8 * i));
    for (int i = 0; i < 4; ++i) frame[4 + i] = static_cast<std::uint8_t>(offset >> (8 * i));
    frame[8] = ETX;
  }

  // Operands of a 9-byte frame held in frame[0..8].
  static RequestFrame FromBlockRequest(const std::uint8_t* frame) {
    RequestFrame r;
    r.length = static_cast<std::uint16_t>(frame[2] | frame[3] << 8);
    r.offset = static_cast<std::uint32_t>(frame[4]) | static_cast<std::uint32_t>(frame[5]) << 8 |
               static_cast<std::uint32_t>(frame[6]) << 16 |
               static_cast<std::uint32_t>(frame[7]) << 24;
    return r;
  }
};

}  // namespace vorn
