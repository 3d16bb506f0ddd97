// The far end of the Wine serial tests, a Linux program: makes a pty, points the link that
// the test port is mapped to at its near side, and then answers the test's commands
// (line_pattern.h) on the far side until it hangs up or is ended.
//
//   pty_peer LINK

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "line_pattern.h"
#include "sim/pty_pair.h"

namespace {

using Clock = std::chrono::steady_clock;
using vorn::wine_line::Pattern;

// Blocks until count bytes have come or the time runs out; false on a time-out or hang-up.
bool ReadExactly(int fd, std::uint8_t* out, std::size_t count, std::chrono::seconds limit) {
  const auto end = Clock::now() + limit;
  std::size_t got = 0;
  while (got < count) {
    if (Clock::now() > end) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    ssize_t n = read(fd, out + got, count - got);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (p.revents & (POLLHUP | POLLERR)) {
      return false;
    }
  }
  return true;
}

bool WriteAll(int fd, const std::uint8_t* data, std::size_t count) {
  std::size_t sent = 0;
  while (sent < count) {
    ssize_t n = write(fd, data + sent, count - sent);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    pollfd p{fd, POLLOUT, 0};
    if (poll(&p, 1, 10000) <= 0 || (p.revents & (POLLHUP | POLLERR))) return false;
  }
  return true;
}

bool ReadWord(int fd, std::uint32_t& value) {
  std::uint8_t b[4];
  if (!ReadExactly(fd, b, 4, std::chrono::seconds(20))) return false;
  value = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
  return true;
}

bool Answer(int fd, char reply) {
  auto byte = static_cast<std::uint8_t>(reply);
  return WriteAll(fd, &byte, 1);
}

bool Send(int fd, std::uint32_t count, std::uint32_t seed) {
  Pattern pattern(seed);
  std::vector<std::uint8_t> bytes(count);
  for (auto& b : bytes) b = pattern.Next();
  return WriteAll(fd, bytes.data(), bytes.size());
}

bool Check(int fd, std::uint32_t count, std::uint32_t seed) {
  std::vector<std::uint8_t> bytes(count);
  bool whole = ReadExactly(fd, bytes.data(), count, std::chrono::seconds(60));
  Pattern pattern(seed);
  bool equal = whole;
  for (std::uint8_t b : bytes) equal = equal && b == pattern.Next();
  return Answer(fd, equal ? 'K' : 'X');
}

bool Quiet(int fd, std::uint32_t milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  std::uint8_t sink[4096];
  for (;;) {  // discard until the line has been still for a while
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 300) <= 0) break;
    if (read(fd, sink, sizeof sink) <= 0) break;
  }
  return Answer(fd, 'R');
}

// Answers commands until the line fails; true when the test asks for the hang-up.
bool Serve(vorn::sim::PtyPair& pty) {
  const int fd = pty.Far();
  for (;;) {
    std::uint8_t command = 0;
    if (!ReadExactly(fd, &command, 1, std::chrono::hours(1))) return false;
    std::uint32_t a = 0, b = 0;
    bool ok = true;
    switch (command) {
      case 'S':
        ok = ReadWord(fd, a) && ReadWord(fd, b) && Send(fd, a, b);
        break;
      case 'C':
        ok = ReadWord(fd, a) && ReadWord(fd, b) && Check(fd, a, b);
        break;
      case 'Q':
        ok = ReadWord(fd, a) && Quiet(fd, a);
        break;
      case 'H':
        return true;
      default:
        ok = Answer(fd, '?');
        break;
    }
    if (!ok) return false;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: pty_peer LINK\n");
    return 2;
  }
  vorn::sim::PtyPair pty;
  if (!pty.Create()) {
    std::perror("pty_peer: openpty");
    return 1;
  }
  // Replaced in one step, so the link never names anything but a pty of ours.
  const std::string link = argv[1];
  const std::string fresh = link + ".new";
  unlink(fresh.c_str());
  if (symlink(pty.NearPath().c_str(), fresh.c_str()) != 0 ||
      rename(fresh.c_str(), link.c_str()) != 0) {
    std::perror("pty_peer: link");
    return 1;
  }
  if (Serve(pty)) {
    // Nothing may reach this pty's number once it is freed: another program may get it next.
    unlink(link.c_str());
    pty.CloseFar();
  }
  return 0;
}
