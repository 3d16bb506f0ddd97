#pragma once
// The host's side for the loader's and the bootloader's host-built tests: a line whose clock
// moves only when the loader waits, the block reply vorn makes, and a host that answers each
// frame from its file as vorn does.

#include <cstdint>
#include <deque>
#include <random>
#include <vector>

#include "vorn_loader.h"

namespace vorn::boardtest {

// What the host sent waits in toTarget; a read of an empty line takes its whole time-out at
// once, so that time-outs cost nothing.
struct ScriptedLine {
  std::uint32_t now = 0;
  std::deque<std::uint8_t> toTarget;

  std::size_t Read(std::uint8_t* data, std::size_t max, std::uint32_t timeoutMs) {
    if (toTarget.empty()) {
      now += timeoutMs;
      return 0;
    }
    std::size_t n = 0;
    for (; n < max && !toTarget.empty(); ++n) {
      data[n] = toTarget.front();
      toTarget.pop_front();
    }
    return n;
  }
};

// vorn's reply to the block request f, from file: 0xFF past its end.
inline std::vector<std::uint8_t> BlockReply(const std::vector<std::uint8_t>& file,
                                            const std::uint8_t* f) {
  const std::uint32_t length = f[2] | f[3] << 8;
  const std::uint32_t offset = f[4] | f[5] << 8 | f[6] << 16 | std::uint32_t(f[7]) << 24;
  std::vector<std::uint8_t> reply = {0x02, 0x02};
  for (std::uint32_t i = 0; i < length; ++i) {
    reply.push_back(offset + i < file.size() ? file[offset + i] : 0xFF);
  }
  reply.push_back(0x03);
  return reply;
}

// The loader's line over a host: its Write takes each frame, its Read is the line's.
template <class Line>
vorn_loader_io IoOver(Line& line) {
  vorn_loader_io io;
  io.user = &line;
  io.write = [](void* u, const std::uint8_t* d, std::size_t n) {
    static_cast<Line*>(u)->Write(d, n);
  };
  io.read = [](void* u, std::uint8_t* d, std::size_t max, std::uint32_t t) {
    return static_cast<Line*>(u)->Read(d, max, t);
  };
  io.millis = [](void* u) { return static_cast<Line*>(u)->now++; };
  return io;
}

// The bootloader's host: bytes of its replies are lost or damaged at the rates given, from a
// seeded generator.
struct Host : ScriptedLine {
  std::vector<std::uint8_t> file;
  bool present = true;
  double loss = 0, damage = 0;
  int silentFrom = -1;  // requests answered before the host goes for good
  std::mt19937 random{1};
  int requests = 0;
  int ends = 0;

  void Write(const std::uint8_t* f, std::size_t size) {
    if (!present) return;
    if (size == 3 && f[1] == 0x0A) ++ends;
    std::vector<std::uint8_t> reply;
    if (size == 3 && f[1] == 0x01) reply = {0x02, 0x01, 0x0A, 0x03};
    if (size == 9 && f[1] == 0x02) reply = BlockReply(file, f);
    if (reply.empty()) return;
    if (silentFrom >= 0 && requests >= silentFrom) return;
    ++requests;
    std::uniform_real_distribution<double> u(0, 1);
    for (std::uint8_t b : reply) {
      if (loss > 0 && u(random) < loss) continue;
      if (damage > 0 && u(random) < damage) b ^= static_cast<std::uint8_t>(1 + random() % 255);
      toTarget.push_back(b);
    }
  }
};

}  // namespace vorn::boardtest
