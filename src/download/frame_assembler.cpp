// Finds the target's request frames in the received byte stream.
#include "download/frame_assembler.h"

#include <cstring>

namespace vorn {

std::int32_t Drain(CByteQueue& queue, std::uint8_t* batch) {
  std::int32_t count = queue.GetCount();
  for (std::int32_t i = 0; i < count; ++i) queue.Get(&batch[i]);
  return count;
}

void FrameAssembler::DiscardPending() {
  m_PartialPending = 0;
  m_PartialIndex = 0;
  m_InFrame = 0;
  std::memset(m_PartialFrame, 0xFF, sizeof m_PartialFrame);
}

bool FrameAssembler::EndsFrame(const std::uint8_t* frame) const {
  if (frame[m_FrameIndex] != ETX) return false;
  if (m_FrameIndex == kLongFrameEnd) return true;
  return m_FrameIndex == kShortFrameEnd && frame[1] != CMD_READ_BLOCK;
}

void FrameAssembler::Resume(std::uint8_t* frame) {
  std::memset(frame, 0xFF, kFrameBufferSize);
  std::memcpy(frame, m_PartialFrame, static_cast<std::size_t>(m_PartialIndex) + 1);
  std::memset(m_PartialFrame, 0xFF, sizeof m_PartialFrame);
  m_FrameIndex = m_PartialIndex;
  m_InFrame = 1;
}

void FrameAssembler::SavePartial(const std::uint8_t* frame) {
  std::memcpy(m_PartialFrame, frame, static_cast<std::size_t>(m_FrameIndex) + 1);
  m_PartialIndex = m_FrameIndex;
  m_PartialPending = 1;
  m_InFrame = 0;
}

void FrameAssembler::Feed(std::uint8_t* frame, std::uint8_t byte, const FrameHandler& handler) {
  if (m_InFrame == 0) {
    if (byte != STX) return;  // belongs to no frame
    std::memset(frame, 0xFF, kFrameBufferSize);
    frame[0] = byte;
    m_FrameIndex = 0;
    m_InFrame = 1;
    return;
  }
  frame[++m_FrameIndex] = byte;
  if (EndsFrame(frame)) {
    m_InFrame = 0;
    m_PartialPending = 0;
    handler(frame, m_FrameIndex);
    return;
  }
  if (m_FrameIndex < kLongFrameEnd) return;

  // Index 8 without ETX has no valid end: the frame is dropped and its bytes after the STX
  // are scanned again, so that a request behind one that lost a byte is still found. No
  // frame begun among these 8 bytes can reach index 8 within them, so this goes no deeper.
  std::uint8_t rest[kLongFrameEnd];
  std::memcpy(rest, frame + 1, sizeof rest);
  m_InFrame = 0;
  m_PartialPending = 0;
  for (std::uint8_t b : rest) Feed(frame, b, handler);
}

void FrameAssembler::Scan(const std::uint8_t* batch, std::int32_t count,
                          const FrameHandler& handler) {
  std::uint8_t frame[kFrameBufferSize];
  if (count <= 0) return;
  if (m_PartialPending == 1) Resume(frame);
  for (std::int32_t j = 0; j < count; ++j) Feed(frame, batch[j], handler);
  if (m_InFrame == 1) SavePartial(frame);
}

}  // namespace vorn
