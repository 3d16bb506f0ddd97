#pragma once
// vorn-serve's report on standard error: on a terminal one line redrawn in place, otherwise
// a summary at the end; warnings in between either way.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace vorn::tools {

// "sent/size bytes  pct%  rate  time left", for example
// "1048576/16777216 bytes   6%  5.2 MB/s  3 s left".
std::string FormatProgress(std::uint64_t sent, std::uint64_t size, double seconds);
// "served sent/size bytes in 1.25 s (5.2 MB/s)".
std::string FormatSummary(std::uint64_t sent, std::uint64_t size, double seconds);
// A decimal rate such as "950 B/s", "12.5 kB/s", "5.2 MB/s".
std::string FormatRate(double bytesPerSecond);

class ProgressLine {
 public:
  using Clock = std::chrono::steady_clock;
  ProgressLine(std::FILE* out, bool terminal, bool quiet, std::uint64_t size);

  void Start();                     // the port is open
  void Update(std::uint64_t sent);  // redraws at most every 100 ms on a terminal
  void Warn(const std::string& text);
  void Error(const std::string& text);
  // Ends the line; the summary when the download ended, off a terminal.
  void Finish(bool ended);

 private:
  void Draw();
  void ClearLine();

  std::FILE* out_;
  bool terminal_;
  bool quiet_;
  std::uint64_t size_;
  std::uint64_t sent_ = 0;
  Clock::time_point start_ = Clock::now();
  Clock::time_point lastDraw_{};
  bool drawn_ = false;
  bool serving_ = false;
};

}  // namespace vorn::tools
