#pragma once
// A model of a serial line and the USB adapter on it, for a target on a pty: a pty moves
// bytes at once, a line takes its wire time per character, and an adapter holds what it
// received for a while (an FTDI chip's latency timer) before the host sees it. This is a
// model for tests and benchmarks, not a measurement of any device.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vorn::sim {

// The character frame: one start bit, 5 to 8 data bits, an optional parity bit, and 1, 1.5
// or 2 stop bits.
struct LineFormat {
  unsigned dataBits = 8;
  char parity = 'N';        // N, E, O, M or S
  unsigned stopHalves = 2;  // stop bits in halves: 2, 3 or 4
};

// "8N1", "7E1", "5N1.5", "8O2"; the parity letter in either case. nullopt for anything else.
std::optional<LineFormat> ParseLineFormat(std::string_view text);

// Bits per character in halves, so that 1.5 stop bits stay exact: 20 for 8N1.
unsigned HalfBitsPerCharacter(const LineFormat& format);

struct LinePacing {
  std::uint32_t speed = 0;  // bits per second; 0: the wire takes no time
  LineFormat format;
  // The adapter holds each request that long before the host sees it.
  std::chrono::nanoseconds requestLatency{0};
  // Each reply is complete at the target that much after its wire time.
  std::chrono::nanoseconds replyLatency{0};

  bool Paced() const { return speed > 0 || requestLatency.count() > 0 || replyLatency.count() > 0; }
};

// The time characters take on the wire at pacing's speed and format, rounded up to the
// nanosecond; 0 when unpaced.
std::chrono::nanoseconds WireTime(const LinePacing& pacing, std::size_t characters);

// The target's side of a paced line. Its transmitter sends one frame after another: a frame
// begun while the one before is still on the wire starts when that one has left.
class LinePacer {
 public:
  using Clock = std::chrono::steady_clock;

  explicit LinePacer(const LinePacing& pacing = {}) : pacing_(pacing) {}

  struct Request {
    Clock::time_point sent;  // its last character has left the target
    Clock::time_point due;   // the host may see it: sent plus the request latency
  };
  // A request of characters that the target begins to send at now.
  Request SendRequest(Clock::time_point now, std::size_t characters);
  // The earliest time a reply of characters, whose first byte reached the target at
  // firstSeen, is complete there.
  Clock::time_point ReplyComplete(Clock::time_point firstSeen, std::size_t characters) const;

  const LinePacing& Pacing() const { return pacing_; }

 private:
  LinePacing pacing_;
  Clock::time_point lineFree_{};
};

}  // namespace vorn::sim
