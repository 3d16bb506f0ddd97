// vorn-serve's report on standard error.
#include "vorn-serve/serve_report.h"

#include <algorithm>
#include <cmath>

#include "os/os.h"
#include "vorn-serve/serve_exit.h"
#include "vorn-serve/serve_writer.h"

namespace vorn::tools {

namespace {

double Seconds(RateMeter::Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// Text beyond 159 characters is cut off. The values go through C varargs, so each must match its
// format exactly, hence the casts at the calls.
std::string Printed(const char* format, auto... values) {
  char text[160];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

}  // namespace

std::string FormatServeProgress(std::uint64_t sent, std::uint64_t size,
                                std::optional<double> bytesPerSecond) {
  // Repeated blocks count again, so the total can pass the file's size.
  const std::uint64_t done = std::min(sent, size);
  // An empty file counts as complete, which also avoids dividing by zero. Otherwise the percentage
  // rounds down: 999 of 1000 bytes shows 99%.
  const unsigned percent = size == 0 ? 100 : static_cast<unsigned>(done * 100 / size);
  std::string text = Printed("%llu/%llu bytes %3u%%", static_cast<unsigned long long>(sent),
                             static_cast<unsigned long long>(size), percent);
  if (!bytesPerSecond || *bytesPerSecond <= 0) return text;
  text += "  " + FormatRate(*bytesPerSecond);
  // Uses the capped count, so repeats cannot make the remainder wrap below zero. With 250 of 1000
  // bytes at 100 bytes/s, 7.5 s are left and 8 is shown.
  const double left = static_cast<double>(size - done) / *bytesPerSecond;
  text += Printed("  %.0f s left", std::ceil(left));
  return text;
}

std::string FormatSummary(std::uint64_t sent, std::uint64_t covered, std::uint64_t size,
                          double seconds, std::optional<double> bytesPerSecond) {
  using Count = unsigned long long;
  // Repeated blocks (a re-plug, a target asking again) count as sent once more: then both
  // figures, or the total would read as more than the file.
  std::string text = sent == covered
                         ? Printed("served %llu/%llu bytes in %.2f s", static_cast<Count>(sent),
                                   static_cast<Count>(size), seconds)
                         : Printed("served %llu of %llu bytes covered, %llu sent, in %.2f s",
                                   static_cast<Count>(covered), static_cast<Count>(size),
                                   static_cast<Count>(sent), seconds);
  if (bytesPerSecond && *bytesPerSecond > 0) text += " (" + FormatRate(*bytesPerSecond) + ")";
  return text;
}

void RateMeter::Sent(std::uint64_t total, Clock::time_point at) {
  if (!started_) {
    started_ = true;
    firstBytes_ = lastBytes_ = total;
    // The first report only sets the baseline. If it says 65536 bytes and one a second later says
    // 196608, the rate is 131072 bytes/s.
    first_ = last_ = at;
  } else if (total > lastBytes_) {  // a report without new bytes is no measurement
    lastBytes_ = total;
    last_ = at;
  }
}

std::optional<double> RateMeter::BytesPerSecond() const {
  // The minimum window also keeps the division below away from zero. As last_ moves only with new
  // bytes, a silent target does not drag the rate down.
  if (lastBytes_ == firstBytes_ || last_ - first_ < kMinWindow) return std::nullopt;
  return static_cast<double>(lastBytes_ - firstBytes_) / Seconds(last_ - first_);
}

// Runs up to at, not to the last block, so the summary's time can include a quiet tail that its
// rate leaves out.
double RateMeter::SecondsSinceFirst(Clock::time_point at) const {
  return started_ ? Seconds(at - first_) : 0;
}

TextOut TextToFile(std::FILE* file) {
  return [file](const std::string& text) {
    platform::WriteText(file, text);
    std::fflush(file);
  };
}

bool WarningFolder::Offer(std::size_t port, const std::string& text, Clock::time_point now) {
  auto [it, fresh] = entries_.try_emplace({port, text}, Entry{now, 0});
  if (fresh) return true;
  if (now - it->second.since < kWindow) {
    ++it->second.count;
    return false;
  }
  it->second = Entry{now, 0};  // no Due in between: its count was taken already
  return true;
}

std::vector<WarningFolder::Folded> WarningFolder::Due(Clock::time_point now, bool all) {
  std::vector<Folded> due;
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (!all && now - it->second.since < kWindow) {
      ++it;
      continue;
    }
    if (it->second.count > 0) due.push_back({it->first.first, it->first.second, it->second.count});
    it = entries_.erase(it);
  }
  return due;
}

std::optional<WarningFolder::Clock::time_point> WarningFolder::NextDue() const {
  std::optional<Clock::time_point> next;
  for (const auto& [key, entry] : entries_) {
    if (entry.count > 0 && (!next || entry.since + kWindow < *next)) next = entry.since + kWindow;
  }
  return next;
}

std::string FoldedText(const std::string& text, std::uint64_t count) {
  return text + " (repeated " + std::to_string(count) + (count == 1 ? " time)" : " times)");
}

ServeReport::ServeReport(TextOut out, bool terminal, bool quiet, std::uint64_t size, Now now)
    : out_(std::move(out)), terminal_(terminal), quiet_(quiet), size_(size), now_(std::move(now)) {}

void ServeReport::Start() {
  std::lock_guard guard(lock_);
  if (terminal_ && !quiet_) Draw();
}

void ServeReport::Update(std::uint64_t sent) {
  std::lock_guard guard(lock_);
  const Clock::time_point now = now_();
  // The rate counts from the first block: the target may take its time to begin.
  rate_.Sent(sent, now);
  sent_ = sent;
  SayFolded(false);
  if (!terminal_ || quiet_) return;
  if (!everDrawn_ || now - lastDraw_ >= std::chrono::milliseconds(100)) Draw();
}

void ServeReport::Draw() {
  lastDraw_ = now_();
  // \033[K clears what a longer earlier line left behind.
  out_("\r" + FormatServeProgress(sent_, size_, rate_.BytesPerSecond()) + "\033[K");
  everDrawn_ = drawn_ = true;
}

void ServeReport::ClearLine() {
  if (!drawn_) return;
  out_("\r\033[K");
  drawn_ = false;
}

void ServeReport::Line(const std::string& text) {
  const bool redraw = drawn_ && terminal_ && !quiet_;
  ClearLine();
  out_("vorn-serve: " + text + "\n");
  if (redraw) Draw();
}

void ServeReport::SayFolded(bool all) {
  for (const WarningFolder::Folded& folded : folder_.Due(now_(), all)) {
    Line("warning: " + FoldedText(folded.text, folded.count));
  }
}

void ServeReport::Warn(const std::string& text) {
  std::lock_guard guard(lock_);
  SayFolded(false);
  const std::string shown = TerminalText(text);
  if (!folder_.Offer(0, shown, now_())) return;
  ClearLine();
  out_("vorn-serve: warning: " + shown + "\n");
  if (terminal_ && !quiet_) Draw();
}

void ServeReport::Note(const std::string& text) {
  std::lock_guard guard(lock_);
  ClearLine();
  out_("vorn-serve: " + TerminalText(text) + "\n");
}

void ServeReport::Error(const std::string& text) {
  std::lock_guard guard(lock_);
  ClearLine();
  out_("vorn-serve: " + TerminalText(text) + "\n");
}

void ServeReport::Finish(bool ended) {
  std::lock_guard guard(lock_);
  SayFolded(true);
  if (quiet_) return;
  if (ended) {
    // The summary takes the progress line's place: it holds the same figures.
    ClearLine();
    out_("vorn-serve: " +
         FormatSummary(sent_, covered_.value_or(sent_), size_, rate_.SecondsSinceFirst(now_()),
                       rate_.BytesPerSecond()) +
         "\n");
  } else if (terminal_) {
    Draw();
    out_("\n");
    drawn_ = false;
  }
}

void ServeReport::Close(std::uint64_t recordsLost) {
  std::lock_guard guard(lock_);
  SayFolded(true);
  if (recordsLost > 0) {
    ClearLine();
    out_("vorn-serve: " + LostRecordsText(recordsLost) + "\n");
  }
}

// Error locks again on the same thread, which is why lock_ is recursive.
void ServeReport::Event(const PortEvent& event) {
  std::lock_guard guard(lock_);
  if (event.kind != PortEventKind::kFailed) return;
  switch (event.result) {
    case kServeHungUp:
      Error(event.device + " hung up before the end");
      break;
    case kServeIdle:
      Error("the target has been silent too long; giving up");
      break;
    case kServeInterrupted:
      Error("interrupted");
      break;
    case kServeDeviceFailed:  // the opener has said why
      break;
    default:
      Error(event.reason);
      break;
  }
}

}  // namespace vorn::tools
