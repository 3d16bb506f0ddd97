/*
 * Turns the skip ranges into ordered, disjoint spans once, so that Next() can pass them with an
 * index that only moves forward.
 */
#include "sim/request_plan.h"

#include <algorithm>

namespace vorn::sim {

RequestPlan::RequestPlan(std::uint32_t size, std::uint16_t block, std::vector<ByteRange> skip)
    : size_(size), block_(block) {
  std::sort(skip.begin(), skip.end(),
            [](const ByteRange& a, const ByteRange& b) { return a.offset < b.offset; });
  for (const ByteRange& range : skip) {
    // Held in 64 bits, so that adding the length cannot wrap.
    const std::uint64_t begin = range.offset;
    const std::uint64_t end = std::min<std::uint64_t>(begin + range.length, size_);
    if (begin >= end) continue;
    if (!skip_.empty() && begin <= skip_.back().end) {
      skip_.back().end = std::max(skip_.back().end, end);
    } else {
      skip_.push_back({begin, end});
    }
  }
  for (const Span& span : skip_) skipped_ += span.end - span.begin;
}

std::optional<BlockRequest> RequestPlan::Next() {
  while (nextSkip_ < skip_.size() && offset_ >= skip_[nextSkip_].begin) {
    offset_ = std::max(offset_, skip_[nextSkip_].end);
    ++nextSkip_;
  }
  // A zero block would never advance offset_, so it ends the plan at once.
  if (offset_ >= size_ || block_ == 0) return std::nullopt;
  std::uint64_t length = block_;
  // The loop above leaves offset_ below this span's begin, so length stays at least 1: block 64 at
  // offset 64 with a span at 100 gives 36.
  if (nextSkip_ < skip_.size()) length = std::min(length, skip_[nextSkip_].begin - offset_);
  const BlockRequest request{static_cast<std::uint32_t>(offset_),
                             static_cast<std::uint16_t>(length)};
  offset_ += length;
  return request;
}

}  // namespace vorn::sim
