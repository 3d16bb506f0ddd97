#include "download/frame_assembler.h"

#include <cstring>

#include "download/request_frame.h"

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

void FrameAssembler::BeginOrResume(std::uint8_t* frame) {
  m_InFrame = 1;
  std::memset(frame, 0xFF, kFrameBufferSize);
  if (m_PartialPending == 1) {
    std::memcpy(frame, m_PartialFrame, static_cast<std::size_t>(m_PartialIndex) + 1);
    std::memset(m_PartialFrame, 0xFF, sizeof m_PartialFrame);
    m_FrameIndex = m_PartialIndex + 1;
  } else {
    m_FrameIndex = 0;
  }
}

void FrameAssembler::SavePartial(const std::uint8_t* frame) {
  std::memcpy(m_PartialFrame, frame, static_cast<std::size_t>(m_FrameIndex) + 1);
  m_PartialIndex = m_FrameIndex;
  m_PartialPending = 1;
  m_InFrame = 0;
}

void FrameAssembler::Scan(const std::uint8_t* batch, std::int32_t count,
                          const FrameHandler& handler) {
  std::uint8_t frame[kFrameBufferSize];
  std::int32_t j = 0;
  while (j < count) {
    if (m_PartialPending == 0 && batch[j] != STX) {
      ++j;  // belongs to no frame
      continue;
    }
    BeginOrResume(frame);
    frame[m_FrameIndex] = batch[j];
    bool complete = EndsFrame(frame);
    // Index 8 without ETX has no valid end: drop the frame rather than store past it.
    while (!complete && m_FrameIndex < kLongFrameEnd && j < count - 1) {
      ++j;
      frame[++m_FrameIndex] = batch[j];
      complete = EndsFrame(frame);
    }
    if (complete) {
      m_InFrame = 0;
      m_PartialPending = 0;
      handler(frame, m_FrameIndex);
    } else if (m_FrameIndex == kLongFrameEnd) {
      DiscardPending();
    } else {
      SavePartial(frame);
    }
    ++j;
  }
}

}  // namespace vorn
