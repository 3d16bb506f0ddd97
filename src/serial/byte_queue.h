#pragma once
// Fixed ring of received bytes between exactly one producer thread (the port watcher) and
// one consumer at a time, the thread that answers the port's requests (the application's
// user-interface thread; in vorn-serve the watcher itself, or the session's own thread while
// the watcher does not answer, the two handing over under the session's lock), with no lock
// of its own.
//
// Ordering: Put stores the byte, then publishes m_PutIndex with release; the consumer's
// GetCount loads m_PutIndex with acquire, so it never reads a slot before its byte is there.
// Get reads the byte, then publishes m_GetIndex with release; the producer's GetCount loads
// m_GetIndex with acquire, so it never overwrites a slot that has not been read. Each side
// loads its own index relaxed. One slot stays free so that equal indices can only mean
// empty: the capacity is 15999 bytes.

#include <atomic>
#include <cstdint>

namespace vorn {

class CByteQueue {
 public:
  static constexpr std::int32_t kSize = 16000;
  static constexpr std::int32_t kCapacity = kSize - 1;

  CByteQueue() { Clear(); }
  CByteQueue(const CByteQueue&) = delete;
  CByteQueue& operator=(const CByteQueue&) = delete;

  // Not safe while either thread uses the queue.
  void Clear();
  // Bytes waiting, 0 to 15999. The producer can only see more than there are, the consumer
  // only fewer, so a count either side sees is safe for it to act on.
  std::int32_t GetCount() const;
  // False, with nothing changed, when the queue is full. Producer only.
  bool Put(std::uint8_t byte);
  // False, with out untouched, when the queue is empty. Consumer only.
  bool Get(std::uint8_t* out);

 private:
  std::uint8_t m_Buffer[kSize];
  std::atomic<std::int32_t> m_PutIndex{0};
  std::atomic<std::int32_t> m_GetIndex{0};
};

}  // namespace vorn
