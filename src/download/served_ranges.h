#pragma once
// Which bytes of a file a download has served: the distinct bytes and the ranges never asked
// for. Blocks usually come in order, each right after the last, so that case costs no search.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <utility>
#include <vector>

namespace vorn {

class ServedRanges {
 public:
  using Range = std::pair<std::uint64_t, std::uint64_t>;  // [begin, end)

  explicit ServedRanges(std::uint64_t fileSize = 0) : m_FileSize(fileSize) {}

  // Counts [offset, offset + length) as served, clipped to the file.
  void Add(std::uint64_t offset, std::uint64_t length);
  // Forgets every range; the next download may have another size.
  void Clear(std::uint64_t fileSize);
  void Clear() { Clear(m_FileSize); }

  std::uint64_t FileSize() const { return m_FileSize; }
  std::uint64_t Covered() const { return m_Covered; }
  bool Complete() const { return m_Covered == m_FileSize; }
  // The ranges never served, in file order; at most limit of them.
  std::vector<Range> Missing(std::size_t limit = std::numeric_limits<std::size_t>::max()) const;
  std::size_t MissingCount() const;

 private:
  std::uint64_t m_FileSize;
  std::uint64_t m_Covered = 0;
  std::map<std::uint64_t, std::uint64_t> m_Served;  // begin -> end, apart and not touching
};

}  // namespace vorn
