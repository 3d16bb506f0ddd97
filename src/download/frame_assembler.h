#pragma once
// Requests from the target: STX, a command byte, operands, ETX; 3 or 9 bytes, with no
// length field, checksum or escaping. Multi-byte operands are little-endian.

#include <cstdint>
#include <functional>

#include "download/vorn_protocol.h"
#include "serial/byte_queue.h"

namespace vorn {

// The protocol's bytes (download/vorn_protocol.h) under the names the host's code uses.
inline constexpr std::uint8_t STX = VORN_STX;
inline constexpr std::uint8_t ETX = VORN_ETX;

inline constexpr std::uint8_t CMD_PROBE = VORN_CMD_PROBE;
inline constexpr std::uint8_t CMD_READ_BLOCK = VORN_CMD_READ_BLOCK;
inline constexpr std::uint8_t CMD_OOPS = VORN_CMD_OOPS;
inline constexpr std::uint8_t CMD_END = VORN_CMD_END;
inline constexpr std::uint8_t kProbeAnswer = VORN_PROBE_ANSWER;
inline constexpr std::uint8_t kFiller = VORN_FILLER;  // a block's bytes past the file's end

inline constexpr int kBlockRequestSize = VORN_BLOCK_REQUEST_SIZE;
inline constexpr int kShortFrameEnd =
    VORN_SHORT_REQUEST_SIZE - 1;                                   // index of ETX in a 3-byte frame
inline constexpr int kLongFrameEnd = VORN_BLOCK_REQUEST_SIZE - 1;  // index of ETX in a 9-byte frame
inline constexpr int kBlockReplyOverhead = VORN_BLOCK_REPLY_OVERHEAD;  // STX, command, ETX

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

// Finds the target's request frames in the received byte stream, however it is cut into
// batches: a frame unfinished when a batch runs out is saved and completed by the next.
inline constexpr std::int32_t kBatchSize = CByteQueue::kSize;
inline constexpr int kFrameBufferSize = 10;

// Receives the frame buffer (bytes 0 to endIndex are the frame; valid only during the call)
// and the index of its ETX, 2 or 8.
using FrameHandler = std::function<void(const std::uint8_t* frame, std::int32_t endIndex)>;

class FrameAssembler {
 public:
  // Hands each complete frame of batch[0..count) to handler, in stream order, each before
  // the next is scanned; saves a frame left unfinished at the end of the batch. A frame that
  // reaches index 8 without ETX is dropped, and scanning resumes at the first 0x02 after its
  // STX, also when its first bytes came with an earlier batch.
  void Scan(const std::uint8_t* batch, std::int32_t count, const FrameHandler& handler);
  // Forgets a saved unfinished frame.
  void DiscardPending();

  bool Pending() const { return m_PartialPending == 1; }

  std::int32_t m_InFrame = 0;
  std::int32_t m_FrameIndex = 0;
  std::uint8_t m_PartialFrame[kFrameBufferSize] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                   0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  std::int32_t m_PartialPending = 0;
  std::int32_t m_PartialIndex = 0;

 private:
  // Takes the next byte of the stream into the frame under assembly in frame.
  void Feed(std::uint8_t* frame, std::uint8_t byte, const FrameHandler& handler);
  void Resume(std::uint8_t* frame);
  void SavePartial(const std::uint8_t* frame);
  bool EndsFrame(const std::uint8_t* frame) const;
};

// Moves every byte waiting in the queue, in arrival order, to batch[0..count) and returns
// the count; bytes added meanwhile stay for the next call. batch holds kBatchSize bytes.
std::int32_t Drain(CByteQueue& queue, std::uint8_t* batch);

}  // namespace vorn
