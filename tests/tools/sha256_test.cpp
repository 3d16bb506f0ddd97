// SHA-256 against known digests.
#include "common/sha256.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

namespace vorn::tools {
namespace {

// Hashes fixed messages and counted-up byte runs in one call and compares the hex text with
// digests written out in the tables, then feeds data in pieces to check that the cuts make no
// difference. The one-call tests go through Sha256Hex, directly or by way of HexOf. The piecewise
// ones drive a Sha256 object with Update calls and close it with Finish, whose result HexText
// turns into text.
std::string HexOf(const std::string& text) {
  return Sha256Hex(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

struct Vector {
  // Becomes the last part of the test's name, so it may hold only letters and digits and must
  // differ from the others.
  std::string name;
  std::string message;
  const char* digest;
};

class PublishedVectors : public testing::TestWithParam<Vector> {};

TEST_P(PublishedVectors, GiveTheirDigest) {
  EXPECT_EQ(HexOf(GetParam().message), GetParam().digest);
}

// The 448-bit message is 56 bytes: with the 0x80 byte and the 8-byte length that makes 65, one
// more than a block holds, so the padding spills into a second block.
INSTANTIATE_TEST_SUITE_P(
    Sha256, PublishedVectors,
    testing::Values(
        Vector{"Empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        Vector{"Abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        Vector{"TwoBlocks448Bits", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
               "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        Vector{"TwoBlocks896Bits",
               "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklm"
               "nopqrlmnopqrsmnopqrstnopqrstu",
               "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        Vector{"MillionA", std::string(1000000, 'a'),
               "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"}),
    [](const testing::TestParamInfo<Vector>& p) { return p.param.name; });

// Lengths around the padding's turns: the length field fits the last block up to 55 bytes,
// and needs a block of its own from 56.
struct PaddingCase {
  std::size_t length;  // of the bytes 0, 1, 2, ...
  const char* digest;
};

class PaddingEdges : public testing::TestWithParam<PaddingCase> {};

TEST_P(PaddingEdges, GiveTheirDigest) {
  std::vector<std::uint8_t> bytes(GetParam().length);
  std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
  EXPECT_EQ(Sha256Hex(bytes.data(), bytes.size()), GetParam().digest);
}

// 55 + 1 + 8 = 64 just fills one block and 56 spills over; 119 and 120 are the same turn one block
// later (119 + 9 = 128). 63 and 64 stand on either side of a full data block.
INSTANTIATE_TEST_SUITE_P(
    Sha256, PaddingEdges,
    testing::Values(
        PaddingCase{55, "463eb28e72f82e0a96c0a4cc53690c571281131f672aa229e0d45ae59b598b59"},
        PaddingCase{56, "da2ae4d6b36748f2a318f23e7ab1dfdf45acdc9d049bd80e59de82a60895f562"},
        PaddingCase{63, "29af2686fd53374a36b0846694cc342177e428d1647515f078784d69cdb9e488"},
        PaddingCase{64, "fdeab9acf3710362bd2658cdc9a29e8f9c757fcf9811603a8c447cd1d9151108"},
        PaddingCase{119, "da18797ed7c3a777f0847f429724a2d8cd5138e6ed2895c3fa1a6d39d18f7ec6"},
        PaddingCase{120, "f52b23db1fbb6ded89ef42a23ce0c8922c45f25c50b568a93bf1c075420bbb7c"}));

// Fed in pieces of every awkward size, the digest is the one of the whole.
TEST(Sha256, PiecesGiveTheDigestOfTheWhole) {
  const std::string million(1000000, 'a');
  const auto* data = reinterpret_cast<const std::uint8_t*>(million.data());
  const std::size_t pieces[] = {1, 3, 63, 64, 65, 127, 1000, 4096};
  Sha256 hash;
  std::size_t at = 0;
  for (std::size_t i = 0; at < million.size(); ++i) {
    // The sizes add up to 5419 a round, so the million bytes end inside a round: the last piece is
    // a 4096 cut to the 1581 bytes left.
    std::size_t take = std::min(pieces[i % std::size(pieces)], million.size() - at);
    hash.Update(data + at, take);
    // An empty update between pieces must leave the state as it was.
    hash.Update(data + at, 0);
    at += take;
  }
  EXPECT_EQ(HexText(hash.Finish()),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  // Finished, it starts afresh.
  hash.Update(reinterpret_cast<const std::uint8_t*>("abc"), 3);
  EXPECT_EQ(HexText(hash.Finish()),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// 150 bytes are two full blocks and 22 bytes over. The splits run from 0 to 150 inclusive, so
// either part may be empty and the cut falls on, before and after both block ends.
TEST(Sha256, EverySplitOfTwoBlocksGivesTheSameDigest) {
  std::vector<std::uint8_t> bytes(150);
  std::iota(bytes.begin(), bytes.end(), std::uint8_t{7});
  const std::string whole = Sha256Hex(bytes.data(), bytes.size());
  for (std::size_t split = 0; split <= bytes.size(); ++split) {
    Sha256 hash;
    hash.Update(bytes.data(), split);
    hash.Update(bytes.data() + split, bytes.size() - split);
    ASSERT_EQ(HexText(hash.Finish()), whole) << "split at " << split;
  }
}

}  // namespace
}  // namespace vorn::tools
