/*
 * Parses COM names, recognises device paths and turns deadlines into millisecond timeouts.
 * Settings calls go on to the termios2 functions; for a write the pty check is made here.
 */
#include "platform/tty_posix.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "platform/termios2_linux.h"

namespace vorn::platform {

int ComPortNumber(const std::string& name) {
  // Digits alone after COM, no leading zero, at most five of them.
  if (name.size() < 4 || name.size() > 8 || name.compare(0, 3, "COM") != 0) return 0;
  if (name[3] == '0') return 0;
  int n = 0;
  for (std::size_t i = 3; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return 0;
    n = n * 10 + (name[i] - '0');
  }
  // Five digits reach at most 99999, which fits an int. COM65535 gives 65535; COM65536 gives 0,
  // the same as a name that does not parse.
  return n <= 0xFFFF ? n : 0;
}

bool NamesDevice(const std::string& portText) {
  return !portText.empty() && portText.front() == '/';
}

bool IsPtySlave(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return false;
  unsigned int m = major(st.st_rdev);
  return S_ISCHR(st.st_mode) && m >= 136 && m <= 143;  // Unix98 pty slaves
}

int PollTimeout(std::chrono::steady_clock::time_point deadline) {
  constexpr long long kLongest = 1'000'000'000;
  const auto left = deadline - std::chrono::steady_clock::now();
  if (left <= left.zero()) return 0;
  // Rounds up: 0.2 ms left gives 1. Rounding down would give 0, the answer for a deadline already
  // past.
  const long long ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return static_cast<int>(ms < kLongest ? ms : kLongest);
}

bool ReadTtySettings(int fd, DCB& dcb) {
  return ReadLineSettings(fd, dcb);
}

bool WriteTtySettings(int fd, const DCB& dcb) {
  return WriteLineSettings(fd, dcb, IsPtySlave(fd));
}

bool FlushTty(int fd) {
  return FlushLine(fd);
}

}  // namespace vorn::platform
