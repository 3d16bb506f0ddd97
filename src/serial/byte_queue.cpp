// The receive queue between the port watcher and the request handling.
#include "serial/byte_queue.h"

#include <cstring>

namespace vorn {

// Passes bytes between two threads through a ring without a lock: Put advances only m_PutIndex,
// Get only m_GetIndex, and GetCount works out the fill from both. Clear rewinds both at once.
void CByteQueue::Clear() {
  m_GetIndex.store(0, std::memory_order_relaxed);
  m_PutIndex.store(0, std::memory_order_relaxed);
  std::memset(m_Buffer, 0, sizeof m_Buffer);
}

std::int32_t CByteQueue::GetCount() const {
  std::int32_t put = m_PutIndex.load(std::memory_order_acquire);
  std::int32_t get = m_GetIndex.load(std::memory_order_acquire);
  // Adding kSize keeps a wrapped difference positive: put 10 and get 15990 give 20.
  return (put - get + kSize) % kSize;
}

bool CByteQueue::Put(std::uint8_t byte) {
  std::int32_t put = m_PutIndex.load(std::memory_order_relaxed);
  std::int32_t get = m_GetIndex.load(std::memory_order_acquire);
  // Full means put is just behind get: 5 and 6 give 15999.
  if ((put - get + kSize) % kSize == kCapacity) return false;
  m_Buffer[put] = byte;
  m_PutIndex.store((put + 1) % kSize, std::memory_order_release);
  return true;
}

bool CByteQueue::Get(std::uint8_t* out) {
  std::int32_t get = m_GetIndex.load(std::memory_order_relaxed);
  std::int32_t put = m_PutIndex.load(std::memory_order_acquire);
  if (put == get) return false;
  *out = m_Buffer[get];
  m_GetIndex.store((get + 1) % kSize, std::memory_order_release);
  return true;
}

}  // namespace vorn
