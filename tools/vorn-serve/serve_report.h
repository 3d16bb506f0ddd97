#pragma once
// vorn-serve's report on standard error: on a terminal one line redrawn in place, then the
// summary; otherwise the summary alone. Warnings in between either way.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/cli_text.h"
#include "vorn-serve/serve_output.h"

namespace vorn::tools {

// "sent/size bytes  pct%  rate  time left", for example
// "1048576/16777216 bytes   6%  5.2 MB/s  3 s left"; without a rate, the bytes alone.
std::string FormatServeProgress(std::uint64_t sent, std::uint64_t size,
                                std::optional<double> bytesPerSecond);
// "served sent/size bytes in 1.25 s (5.2 MB/s)"; without a rate, no brackets. When blocks
// went out twice: "served 200000 of 200000 bytes covered, 265536 sent, in 3.10 s".
std::string FormatSummary(std::uint64_t sent, std::uint64_t covered, std::uint64_t size,
                          double seconds, std::optional<double> bytesPerSecond);

// The rate of a download, measured from the first block's report to the latest one's:
// the bytes sent after the first block over the time since it. The first block's own
// bytes left before its report, so counting them over that time would make the first
// figures huge. None until the window holds a later block and spans kMinWindow.
class RateMeter {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr auto kMinWindow = std::chrono::milliseconds(500);

  void Sent(std::uint64_t total, Clock::time_point at);
  std::optional<double> BytesPerSecond() const;
  // From the first block's report to at; 0 before it.
  double SecondsSinceFirst(Clock::time_point at) const;

 private:
  bool started_ = false;
  std::uint64_t firstBytes_ = 0;
  std::uint64_t lastBytes_ = 0;
  Clock::time_point first_{};
  Clock::time_point last_{};
};

// The same warning again within a second is counted, not printed: a noisy target's "Ooops"
// two hundred times a second makes two lines a second. Not thread-safe: its owner's lock.
class WarningFolder {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr auto kWindow = std::chrono::seconds(1);
  struct Folded {
    std::size_t port;
    std::string text;
    std::uint64_t count;
  };

  // True when text is to be printed now; false when it is counted instead. Due(now) first.
  bool Offer(std::size_t port, const std::string& text, Clock::time_point now);
  // The counts whose second has passed (every one with all), each to be printed once as
  // FoldedText; those without repeats go silently.
  std::vector<Folded> Due(Clock::time_point now, bool all = false);
  // When the first count falls due; none while nothing is counted.
  std::optional<Clock::time_point> NextDue() const;

 private:
  struct Entry {
    Clock::time_point since;
    std::uint64_t count = 0;
  };
  std::map<std::pair<std::size_t, std::string>, Entry> entries_;
};

// "Ooops (repeated 198 times)"
std::string FoldedText(const std::string& text, std::uint64_t count);

class ServeReport final : public ServeOutput {
 public:
  using Clock = RateMeter::Clock;
  using Now = std::function<Clock::time_point()>;
  // now is the clock; a test hands in one of its own.
  ServeReport(TextOut out, bool terminal, bool quiet, std::uint64_t size, Now now = &Clock::now);

  void Start() override;                     // the port is open
  void Update(std::uint64_t sent) override;  // redraws at most every 100 ms on a terminal
  // Names in the text are shown safe for a terminal (TerminalText); a warning repeated
  // within a second is folded (WarningFolder).
  void Warn(const std::string& text) override;
  void Note(const std::string& text) override;  // for --verbose
  void Error(const std::string& text) override;
  // Counts still folded, and "N log records lost" when there were: the last words.
  void Close(std::uint64_t recordsLost);
  // Ends the line and prints the summary when the download ended; on a terminal a download
  // that did not end keeps its last line, to show how far it got.
  void Finish(bool ended) override;
  void Covered(std::uint64_t covered) override {
    std::lock_guard guard(lock_);
    covered_ = covered;
  }
  // A failure's reason, after Finish; the device's own failure has been told as it came.
  void Event(const PortEvent& event) override;

 private:
  void Draw();
  void ClearLine();
  void Line(const std::string& text);  // "vorn-serve: text", the progress line kept
  void SayFolded(bool all);

  TextOut out_;
  bool terminal_;
  bool quiet_;
  std::uint64_t size_;
  Now now_;
  // A port's watcher reports progress and warnings while its opening thread reports the rest.
  std::recursive_mutex lock_;
  std::uint64_t sent_ = 0;
  std::optional<std::uint64_t> covered_;  // the distinct file bytes, once told
  RateMeter rate_;
  Clock::time_point lastDraw_{};
  bool everDrawn_ = false;
  bool drawn_ = false;
  WarningFolder folder_;
};

}  // namespace vorn::tools
