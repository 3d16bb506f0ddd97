/*
 * Keeps served bytes as sorted ranges that neither overlap nor touch, beside a running byte count.
 * Add clips each block to the file, then extends the last range or merges. The gap queries rely on
 * that form, so they need no sorting.
 */
#include "download/served_ranges.h"

#include <algorithm>
#include <iterator>

namespace vorn {

void ServedRanges::Add(std::uint64_t offset, std::uint64_t length) {
  if (offset >= m_FileSize) return;
  std::uint64_t begin = offset;
  // Clipping the length first keeps the sum from wrapping.
  std::uint64_t end = offset + std::min(length, m_FileSize - offset);
  if (begin == end) return;

  // In order: the block starts at or after the end of the last range.
  if (m_Served.empty() || begin >= std::prev(m_Served.end())->second) {
    if (!m_Served.empty() && begin == std::prev(m_Served.end())->second) {
      std::prev(m_Served.end())->second = end;
    } else {
      m_Served.emplace_hint(m_Served.end(), begin, end);
    }
    m_Covered += end - begin;
    return;
  }

  // Otherwise merge with every range it overlaps or touches.
  auto it = m_Served.upper_bound(begin);
  // With [0,10) and [20,30) served, adding 5 to 25 steps back to the first range, absorbs both,
  // takes 20 off the count and stores [0,30), adding 30.
  if (it != m_Served.begin() && std::prev(it)->second >= begin) --it;
  while (it != m_Served.end() && it->first <= end) {
    begin = std::min(begin, it->first);
    end = std::max(end, it->second);
    m_Covered -= it->second - it->first;
    it = m_Served.erase(it);
  }
  m_Served.emplace_hint(it, begin, end);
  m_Covered += end - begin;
}

void ServedRanges::Clear(std::uint64_t fileSize) {
  m_FileSize = fileSize;
  m_Covered = 0;
  m_Served.clear();
}

std::vector<ServedRanges::Range> ServedRanges::Missing(std::size_t limit) const {
  std::vector<Range> missing;
  std::uint64_t from = 0;
  for (const auto& [begin, end] : m_Served) {
    if (missing.size() == limit) return missing;
    if (begin > from) missing.emplace_back(from, begin);
    from = end;
  }
  if (missing.size() < limit && from < m_FileSize) missing.emplace_back(from, m_FileSize);
  return missing;
}

std::size_t ServedRanges::MissingCount() const {
  if (m_Served.empty()) return m_FileSize > 0 ? 1 : 0;
  // Stored ranges never touch, so each neighbouring pair has exactly one gap between.
  std::size_t gaps = m_Served.size() - 1;
  if (m_Served.begin()->first > 0) ++gaps;
  if (std::prev(m_Served.end())->second < m_FileSize) ++gaps;
  return gaps;
}

}  // namespace vorn
