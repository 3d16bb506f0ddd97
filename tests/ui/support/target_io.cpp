// The target's side of a pty, for the window tests.
#include "support/target_io.h"

#include <poll.h>
#include <unistd.h>

namespace vorn::uitest {

// Plays the device end of a pty with plain poll, write and read, needing no event loop. Both
// functions wait at most 50 ms at a time, so the limit is checked again even on a silent line, and
// continue after partial transfers from the count already moved.
bool SendFromTarget(int fd, const std::vector<std::uint8_t>& bytes,
                    std::chrono::milliseconds limit) {
  std::size_t sent = 0;
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (sent < bytes.size() && std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLOUT, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    ssize_t n = write(fd, bytes.data() + sent, bytes.size() - sent);
    if (n > 0) sent += static_cast<std::size_t>(n);
  }
  return sent == bytes.size();
}

std::vector<std::uint8_t> ReceiveAtTarget(int fd, std::size_t count,
                                          std::chrono::milliseconds limit) {
  std::vector<std::uint8_t> got(count);
  std::size_t have = 0;
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (have < count && std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    ssize_t n = read(fd, got.data() + have, count - have);
    // End of line or a read error stops the wait early; the bytes so far are still returned.
    if (n <= 0) break;
    have += static_cast<std::size_t>(n);
  }
  got.resize(have);
  return got;
}

}  // namespace vorn::uitest
