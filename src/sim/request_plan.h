#pragma once
// The block requests a target makes to cover a file: from offset 0 on, each asking for a
// whole block (the last one too, so that it runs past the end into the host's filler),
// except around ranges it is told never to ask for. A block that would reach into such a
// range is cut short at its start, and the next one begins right after it, so that exactly
// those bytes are never asked for.

#include <cstdint>
#include <optional>
#include <vector>

namespace vorn::sim {

struct ByteRange {
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
};

struct BlockRequest {
  std::uint32_t offset = 0;
  std::uint16_t length = 0;
  bool operator==(const BlockRequest&) const = default;
};

class RequestPlan {
 public:
  // skip may overlap, be unordered or run past the end of the file; block is at least 1.
  RequestPlan(std::uint32_t size, std::uint16_t block, std::vector<ByteRange> skip = {});

  // The next request, or nullopt once the file is covered.
  std::optional<BlockRequest> Next();
  // File bytes (within size) that no request asks for.
  std::uint64_t Skipped() const { return skipped_; }

 private:
  struct Span {
    std::uint64_t begin;
    std::uint64_t end;
  };
  std::uint64_t size_;
  std::uint16_t block_;
  std::vector<Span> skip_;  // sorted, merged, cut to the file
  std::size_t nextSkip_ = 0;
  std::uint64_t offset_ = 0;
  std::uint64_t skipped_ = 0;
};

}  // namespace vorn::sim
