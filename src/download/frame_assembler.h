#pragma once
// Finds the target's request frames in the received byte stream, however it is cut into
// batches: a frame unfinished when a batch runs out is saved and completed by the next.

#include <cstdint>
#include <functional>

#include "serial/byte_queue.h"

namespace vorn {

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
