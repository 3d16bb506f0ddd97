// The frame assembler, however the stream is cut.
#include "download/frame_assembler.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace vorn {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Feeds the stream in batches cut at the given positions and collects the frames.
std::vector<Bytes> FramesOf(const Bytes& stream, const std::vector<std::size_t>& cuts) {
  FrameAssembler a;
  std::vector<Bytes> frames;
  auto handler = [&](const std::uint8_t* frame, std::int32_t end) {
    frames.emplace_back(frame, frame + end + 1);
  };
  std::size_t from = 0;
  for (std::size_t cut : cuts) {
    a.Scan(stream.data() + from, static_cast<std::int32_t>(cut - from), handler);
    from = cut;
  }
  a.Scan(stream.data() + from, static_cast<std::int32_t>(stream.size() - from), handler);
  return frames;
}

std::vector<Bytes> FramesOf(const Bytes& stream) {
  return FramesOf(stream, {});
}

struct StreamCase {
  std::string name;
  Bytes stream;
  std::vector<Bytes> frames;
};

class AssemblerStreams : public testing::TestWithParam<StreamCase> {};

TEST_P(AssemblerStreams, GivesTheseFrames) {
  EXPECT_EQ(FramesOf(GetParam().stream), GetParam().frames);
}

const Bytes kBlock = {0x02, 0x02, 0x03, 0x01, 0x00, 0x10, 0x00, 0x00, 0x03};
const Bytes kProbe = {0x02, 0x01, 0x03};
const Bytes kLongProbe = {0x02, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03};
const Bytes kEnd = {0x02, 0x0A, 0x03};

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// frame without its byte at index lost, as when a byte is lost on the line.
Bytes Damaged(const Bytes& frame, std::size_t lost) {
  Bytes damaged = frame;
  damaged.erase(damaged.begin() + static_cast<std::ptrdiff_t>(lost));
  return damaged;
}

INSTANTIATE_TEST_SUITE_P(
    Streams, AssemblerStreams,
    testing::Values(
        // The 0x03 at index 2 of a block request is an operand, not its end.
        StreamCase{"BlockRequest", kBlock, {kBlock}}, StreamCase{"Probe", kProbe, {kProbe}},
        StreamCase{"NineByteProbe", kLongProbe, {kLongProbe}},
        StreamCase{"SeveralInOrder", Join({kProbe, kBlock, kEnd}), {kProbe, kBlock, kEnd}},
        StreamCase{"GarbageBeforeAndBetween",
                   Join({{0x00, 0x03, 0xFF}, kProbe, {0x41, 0x03}, kEnd}),
                   {kProbe, kEnd}},
        // A 0x02 inside a frame is content; it does not restart the frame.
        StreamCase{"StxInsideFrame",
                   {0x02, 0x05, 0x02, 0x02, 0x02, 0x02, 0x02, 0x02, 0x03},
                   {{0x02, 0x05, 0x02, 0x02, 0x02, 0x02, 0x02, 0x02, 0x03}}},
        // No ETX at index 8: the frame is dropped and scanning resumes at the first 0x02
        // after its STX, here its command byte, which begins a frame that ends at the 0x03.
        StreamCase{"OverlongThenProbe",
                   Join({{0x02, 0x02, 0x03, 0x01, 0x00, 0x10, 0x00, 0x00, 0x44, 0x03}, kProbe}),
                   {{0x02, 0x03, 0x01, 0x00, 0x10, 0x00, 0x00, 0x44, 0x03}, kProbe}},
        // A block request that lost its last byte: the next request's STX is index 8 of the
        // damaged frame, and that request is still found.
        StreamCase{"LostEtxThenBlock", Join({Damaged(kBlock, 8), kBlock}), {kBlock}},
        StreamCase{
            "LostOperandThenBlocks", Join({Damaged(kBlock, 5), kBlock, kBlock}), {kBlock, kBlock}},
        // The garbage's last STX begins a frame that takes the probe and ends at the 0x03 at
        // its index 8: by the end rule that is a frame, and what follows is found.
        StreamCase{"GarbageFrameEndsInsideTheRequests",
                   Join({{0x02, 0x07, 0x00}, kProbe, kProbe, kBlock}),
                   {{0x02, 0x07, 0x00, 0x02, 0x01, 0x03, 0x02, 0x01, 0x03}, kBlock}},
        StreamCase{"OnlyGarbage", {0x01, 0x03, 0x0A, 0xFF}, {}}),
    [](const testing::TestParamInfo<StreamCase>& p) { return p.param.name; });

Bytes MixedStream() {
  std::mt19937 rng(7);
  Bytes stream;
  for (int i = 0; i < 300; ++i) {
    switch (rng() % 6) {
      case 0:
        stream.insert(stream.end(), kProbe.begin(), kProbe.end());
        break;
      case 1:
        stream.insert(stream.end(), kBlock.begin(), kBlock.end());
        break;
      case 2:
        stream.insert(stream.end(), kLongProbe.begin(), kLongProbe.end());
        break;
      case 3:
        stream.push_back(static_cast<std::uint8_t>(rng()));
        break;   // garbage
      case 4: {  // a block request that lost a byte on the line
        Bytes damaged = Damaged(kBlock, 1 + rng() % 8);
        stream.insert(stream.end(), damaged.begin(), damaged.end());
        break;
      }
      default: {  // an overlong frame
        Bytes bad = {0x02, 0x07, 1, 2, 4, 5, 6, 7, 8, 9};
        stream.insert(stream.end(), bad.begin(), bad.end());
      }
    }
  }
  return stream;
}

TEST(Assembler, EveryCutAfterEachByteGivesTheSameFrames) {
  const Bytes stream = MixedStream();
  const std::vector<Bytes> whole = FramesOf(stream);
  ASSERT_GT(whole.size(), 100u);
  std::vector<std::size_t> everyByte;
  for (std::size_t i = 1; i < stream.size(); ++i) everyByte.push_back(i);
  EXPECT_EQ(FramesOf(stream, everyByte), whole);
}

TEST(Assembler, AnySingleCutGivesTheSameFrames) {
  const Bytes stream = Join({{0x55}, kBlock, kProbe, {0x02, 0x09, 1, 2, 3, 4, 5, 6, 7, 8}, kEnd});
  const std::vector<Bytes> whole = FramesOf(stream);
  for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
    EXPECT_EQ(FramesOf(stream, {cut}), whole) << "cut after " << cut << " bytes";
  }
}

TEST(Assembler, RandomCutsGiveTheSameFrames) {
  const Bytes stream = MixedStream();
  const std::vector<Bytes> whole = FramesOf(stream);
  std::mt19937 rng(11);
  for (int round = 0; round < 200; ++round) {
    std::vector<std::size_t> cuts;
    for (std::size_t at = rng() % 12; at < stream.size(); at += 1 + rng() % 20) cuts.push_back(at);
    ASSERT_EQ(FramesOf(stream, cuts), whole) << "round " << round;
  }
}

TEST(Assembler, BatchEndingInStxMakesTheNextByteTheCommand) {
  FrameAssembler a;
  std::vector<Bytes> frames;
  auto handler = [&](const std::uint8_t* f, std::int32_t end) {
    frames.emplace_back(f, f + end + 1);
  };
  const std::uint8_t first[] = {0x99, 0x02};
  a.Scan(first, 2, handler);
  EXPECT_TRUE(a.Pending());
  EXPECT_EQ(a.m_PartialIndex, 0);
  // 0x02 as the command byte: a block request, so the 0x03 at index 2 does not end it.
  const std::uint8_t second[] = {0x02, 0x03, 0x00, 0, 0, 0, 0, 0x03};
  a.Scan(second, sizeof second, handler);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0], (Bytes{0x02, 0x02, 0x03, 0x00, 0, 0, 0, 0, 0x03}));
  EXPECT_FALSE(a.Pending());
}

TEST(Assembler, FrameEndingTheBatchLeavesNothingPending) {
  FrameAssembler a;
  int handled = 0;
  a.Scan(kProbe.data(), 3, [&](const std::uint8_t*, std::int32_t) { ++handled; });
  EXPECT_EQ(handled, 1);
  EXPECT_FALSE(a.Pending());
}

TEST(Assembler, DiscardPendingForgetsAHalfFrame) {
  FrameAssembler a;
  std::vector<Bytes> frames;
  auto handler = [&](const std::uint8_t* f, std::int32_t end) {
    frames.emplace_back(f, f + end + 1);
  };
  a.Scan(kBlock.data(), 5, handler);
  ASSERT_TRUE(a.Pending());
  a.DiscardPending();
  a.Scan(kProbe.data(), 3, handler);
  EXPECT_EQ(frames, std::vector<Bytes>{kProbe});
}

TEST(Drain, TakesEverythingInOrderAndNothingWhenEmpty) {
  CByteQueue q;
  std::uint8_t batch[kBatchSize];
  EXPECT_EQ(Drain(q, batch), 0);
  for (int i = 0; i < 15999; ++i) q.Put(static_cast<std::uint8_t>(i % 251));
  ASSERT_EQ(Drain(q, batch), 15999);
  for (int i = 0; i < 15999; ++i) ASSERT_EQ(batch[i], i % 251);
  EXPECT_EQ(q.GetCount(), 0);
}

}  // namespace
}  // namespace vorn
