// The model of a paced serial line and its USB adapter.
#include "sim/line_pacing.h"

#include <algorithm>

namespace vorn::sim {

std::optional<LineFormat> ParseLineFormat(std::string_view text) {
  // The length test comes first, so the indexing here and below stays inside the text.
  if (text.size() < 3 || text[0] < '5' || text[0] > '8') return std::nullopt;
  LineFormat format;
  format.dataBits = static_cast<unsigned>(text[0] - '0');
  const char parity =
      text[1] >= 'a' && text[1] <= 'z' ? static_cast<char>(text[1] - 'a' + 'A') : text[1];
  if (std::string_view("NEOMS").find(parity) == std::string_view::npos) return std::nullopt;
  format.parity = parity;
  // The whole rest must match, so "8N1.5" gives 3 halves while "8N15" is refused.
  const std::string_view stop = text.substr(2);
  if (stop == "1") {
    format.stopHalves = 2;
  } else if (stop == "1.5") {
    format.stopHalves = 3;
  } else if (stop == "2") {
    format.stopHalves = 4;
  } else {
    return std::nullopt;
  }
  return format;
}

unsigned HalfBitsPerCharacter(const LineFormat& format) {
  const unsigned parityBits = format.parity == 'N' ? 0 : 1;
  // The start bit is the leading 1; 5N1.5 gives 2 * (1 + 5 + 0) + 3 = 15 halves, or 7.5 bits.
  return 2 * (1 + format.dataBits + parityBits) + format.stopHalves;
}

std::chrono::nanoseconds WireTime(const LinePacing& pacing, std::size_t characters) {
  // Also keeps the division below from dividing by zero.
  if (pacing.speed == 0) return std::chrono::nanoseconds(0);
  // In half bits: 65538 characters of 24 half bits times 1e9 stays far inside 64 bits.
  const std::uint64_t halfBits = std::uint64_t{characters} * HalfBitsPerCharacter(pacing.format);
  const std::uint64_t perSecond = 2 * std::uint64_t{pacing.speed};
  const std::uint64_t scaled = halfBits * 1'000'000'000u;
  // Adding perSecond - 1 rounds up: one 8N1 character at 115200 is 20e9 / 230400, so 86806 ns.
  return std::chrono::nanoseconds((scaled + perSecond - 1) / perSecond);
}

LinePacer::Request LinePacer::SendRequest(Clock::time_point now, std::size_t characters) {
  // A request made at 3 ms while the line is busy until 5 ms starts at 5 ms.
  const Clock::time_point start = std::max(now, lineFree_);
  lineFree_ = start + WireTime(pacing_, characters);
  // The latency stays out of lineFree_, so the next frame need not wait for the adapter.
  return {lineFree_, lineFree_ + pacing_.requestLatency};
}

LinePacer::Clock::time_point LinePacer::ReplyComplete(Clock::time_point firstSeen,
                                                      std::size_t characters) const {
  // Leaves lineFree_ alone: replies do not hold up requests.
  return firstSeen + WireTime(pacing_, characters) + pacing_.replyLatency;
}

}  // namespace vorn::sim
