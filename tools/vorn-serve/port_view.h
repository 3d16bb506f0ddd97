#pragma once
// What vorn-serve shows while it serves several ports, or one as a station. On a terminal one
// line per port, redrawn in place: the device, its bytes, percent, rate, time left and state.
// Otherwise one line per event ("DEV: opened", "DEV: done, served ..."). Then a summary, one
// line per port with its result.
//
// The ports' threads tell it what happens; only the thread that runs the view writes, so the
// lines of two ports never mix.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "vorn-serve/serve_output.h"
#include "vorn-serve/serve_report.h"

namespace vorn::tools {

struct PortLabel {
  std::string device;
  std::optional<std::string> byId;  // its /dev/serial/by-id name, when it has one
};

class PortView {
 public:
  using Clock = RateMeter::Clock;
  using Now = std::function<Clock::time_point()>;
  using Columns = std::function<int()>;  // the terminal's width now; 0 when not known
  static constexpr auto kRedraw = std::chrono::milliseconds(100);

  // station: the ports serve board after board, and the view counts their downloads.
  // The ports' lines are cut to the terminal's width, so that none wraps.
  // Names are shown safe for a terminal (TerminalText).
  PortView(TextOut out, bool terminal, bool quiet, bool station, std::uint32_t size,
           std::vector<PortLabel> ports, Now now = &Clock::now, Columns columns = nullptr);

  // Any thread: what port tells.
  void Event(const PortEvent& event);
  void Update(std::size_t port, std::uint64_t sent);
  // A line of its own: "DEV: warning: text" for a warning, else "DEV: text". The same
  // warning of a port again within a second is counted and said once with its count.
  void Say(std::size_t port, const std::string& text, bool warning = false);
  // The port's serving is over, with its exit status.
  void Finished(std::size_t port, int result);

  // The view's thread: writes what is due, redrawing at most every kRedraw unless forced.
  void Flush(bool force = false);
  // Waits until every port has finished, writing meanwhile; no busy loop: a terminal is
  // redrawn every kRedraw, and otherwise it wakes only for what is to be written.
  void RunUntilAllFinished();
  // One line per port with its result, one with the log records lost if any, and one with
  // the whole.
  void PrintSummary(int exitStatus, std::uint64_t recordsLost = 0);

 private:
  enum class State { kWaiting, kServing, kDone, kFailed };
  // A port's progress, under a lock of its own: every block served reports to it, and
  // the ports must not wait for each other there.
  struct Meter {
    std::mutex lock;
    std::uint64_t sent = 0;
    RateMeter rate;
  };
  struct Figures {
    std::uint64_t sent = 0;
    std::optional<double> rate;
  };
  struct Row {
    std::string device;  // as given, as the ports' texts name it
    PortLabel label;     // as shown
    State state = State::kWaiting;
    std::unique_ptr<Meter> meter = std::make_unique<Meter>();
    std::uint64_t download = 0;
    std::string reason;                    // the last failure's
    int failure = 0;                       // its status
    double seconds = 0;                    // the last download's
    std::optional<std::uint64_t> covered;  // its distinct file bytes, where known
    std::uint64_t ok = 0;
    std::uint64_t failed = 0;
    std::uint64_t empty = 0;  // a station's downloads ended before any block was asked for
    std::optional<int> result;
    std::string lastSaid;
  };

  std::string EventLine(const Row& row, const PortEvent& event) const;
  std::string RowLine(const Row& row, std::size_t labelWidth) const;
  std::string SummaryLine(const Row& row) const;
  std::string Served(const Row& row) const;
  static Figures Read(const Row& row);
  // Sets the figures; restart begins a new download's rate.
  void Set(Row& row, std::uint64_t sent, bool restart = false);
  std::vector<std::string> Block() const;  // the ports' lines, with lock_ held
  bool AllFinished() const;                // with lock_ held
  void Queue(std::string line);
  void QueueFolded(bool all);  // with lock_ held
  std::string Counts(const Row& row) const;

  TextOut out_;
  bool terminal_;
  bool quiet_;
  bool station_;
  std::uint32_t size_;
  Now now_;
  Columns columns_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<Row> rows_;
  std::vector<std::string> pending_;  // lines to write above the ports' lines
  std::atomic<bool> dirty_{true};
  std::size_t drawn_ = 0;  // the ports' lines on the terminal now
  Clock::time_point lastDraw_{};
  WarningFolder folder_;
};

}  // namespace vorn::tools
