// The receive queue.
#include "serial/byte_queue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

namespace vorn {
namespace {

TEST(ByteQueue, NewQueueIsEmptyAndGetLeavesTargetAlone) {
  CByteQueue q;
  EXPECT_EQ(q.GetCount(), 0);
  std::uint8_t out = 0x5A;
  EXPECT_FALSE(q.Get(&out));
  EXPECT_EQ(out, 0x5A);
}

TEST(ByteQueue, HoldsAtMost15999) {
  CByteQueue q;
  for (int i = 0; i < 15999; ++i) ASSERT_TRUE(q.Put(static_cast<std::uint8_t>(i)));
  EXPECT_EQ(q.GetCount(), 15999);
  EXPECT_FALSE(q.Put(0xEE));
  EXPECT_EQ(q.GetCount(), 15999);
  std::uint8_t out = 0;
  ASSERT_TRUE(q.Get(&out));
  EXPECT_EQ(out, 0);
  EXPECT_TRUE(q.Put(0xEE));
  EXPECT_FALSE(q.Put(0xEF));
}

TEST(ByteQueue, KeepsOrderAcrossTheWrap) {
  CByteQueue q;
  std::uint8_t out = 0;
  // Move both indices to ten slots before the end of the ring.
  for (int i = 0; i < 15990; ++i) ASSERT_TRUE(q.Put(1));
  for (int i = 0; i < 15990; ++i) ASSERT_TRUE(q.Get(&out));
  for (int i = 0; i < 15; ++i) ASSERT_TRUE(q.Put(static_cast<std::uint8_t>(100 + i)));
  EXPECT_EQ(q.GetCount(), 15);  // put index is now 5
  for (int i = 0; i < 15; ++i) {
    ASSERT_TRUE(q.Get(&out));
    EXPECT_EQ(out, 100 + i);
  }
  EXPECT_EQ(q.GetCount(), 0);
}

TEST(ByteQueue, ZeroBytesAreData) {
  CByteQueue q;
  ASSERT_TRUE(q.Put(0x00));
  ASSERT_TRUE(q.Put(0xFF));
  std::uint8_t out = 0x77;
  ASSERT_TRUE(q.Get(&out));
  EXPECT_EQ(out, 0x00);
  ASSERT_TRUE(q.Get(&out));
  EXPECT_EQ(out, 0xFF);
}

// The producer only queues a chunk whole when it fits, as the watcher does; the consumer
// drains what it counted, as the request handling does. Every byte must arrive, in order.
TEST(ByteQueue, TwoThreadsMoveMillionsOfBytesInOrder) {
  constexpr std::uint32_t kBytes = 4'000'000;
  CByteQueue q;
  std::thread producer([&] {
    std::uint32_t next = 0;
    while (next < kBytes) {
      std::int32_t chunk =
          static_cast<std::int32_t>(std::min<std::uint32_t>(kBytes - next, 1 + next % 4096));
      if (chunk < CByteQueue::kSize - q.GetCount()) {
        for (std::int32_t i = 0; i < chunk; ++i)
          ASSERT_TRUE(q.Put(static_cast<std::uint8_t>(next++ * 7)));
      } else {
        std::this_thread::yield();
      }
    }
  });
  std::uint32_t received = 0;
  bool inOrder = true;
  while (received < kBytes) {
    std::int32_t count = q.GetCount();
    if (count == 0) std::this_thread::yield();
    for (std::int32_t i = 0; i < count; ++i) {
      std::uint8_t b = 0;
      ASSERT_TRUE(q.Get(&b));
      inOrder = inOrder && b == static_cast<std::uint8_t>(received * 7);
      ++received;
    }
  }
  producer.join();
  EXPECT_TRUE(inOrder);
  EXPECT_EQ(q.GetCount(), 0);
}

}  // namespace
}  // namespace vorn
