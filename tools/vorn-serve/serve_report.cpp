// vorn-serve's report on standard error.
#include "vorn-serve/serve_report.h"

#include <algorithm>
#include <cmath>

#include "os/os.h"
#include "vorn-serve/serve_exit.h"

namespace vorn::tools {

namespace {

double Seconds(RateMeter::Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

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
  const unsigned percent = size == 0 ? 100 : static_cast<unsigned>(done * 100 / size);
  std::string text = Printed("%llu/%llu bytes %3u%%", static_cast<unsigned long long>(sent),
                             static_cast<unsigned long long>(size), percent);
  if (!bytesPerSecond || *bytesPerSecond <= 0) return text;
  text += "  " + FormatRate(*bytesPerSecond);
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
    first_ = last_ = at;
  } else if (total > lastBytes_) {  // a report without new bytes is no measurement
    lastBytes_ = total;
    last_ = at;
  }
}

std::optional<double> RateMeter::BytesPerSecond() const {
  if (lastBytes_ == firstBytes_ || last_ - first_ < kMinWindow) return std::nullopt;
  return static_cast<double>(lastBytes_ - firstBytes_) / Seconds(last_ - first_);
}

double RateMeter::SecondsSinceFirst(Clock::time_point at) const {
  return started_ ? Seconds(at - first_) : 0;
}

ServeReport::ServeReport(std::FILE* out, bool terminal, bool quiet, std::uint64_t size, Now now)
    : out_(out), terminal_(terminal), quiet_(quiet), size_(size), now_(std::move(now)) {}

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
  if (!terminal_ || quiet_) return;
  if (!everDrawn_ || now - lastDraw_ >= std::chrono::milliseconds(100)) Draw();
}

void ServeReport::Draw() {
  lastDraw_ = now_();
  // \033[K clears what a longer earlier line left behind.
  platform::PrintText(out_, "\r%s\033[K",
                      FormatServeProgress(sent_, size_, rate_.BytesPerSecond()).c_str());
  std::fflush(out_);
  everDrawn_ = drawn_ = true;
}

void ServeReport::ClearLine() {
  if (!drawn_) return;
  platform::WriteText(out_, "\r\033[K");
  drawn_ = false;
}

void ServeReport::Warn(const std::string& text) {
  std::lock_guard guard(lock_);
  ClearLine();
  platform::PrintText(out_, "vorn-serve: warning: %s\n", text.c_str());
  if (terminal_ && !quiet_) Draw();
  std::fflush(out_);
}

void ServeReport::Note(const std::string& text) {
  std::lock_guard guard(lock_);
  ClearLine();
  platform::PrintText(out_, "vorn-serve: %s\n", text.c_str());
  std::fflush(out_);
}

void ServeReport::Error(const std::string& text) {
  std::lock_guard guard(lock_);
  ClearLine();
  platform::PrintText(out_, "vorn-serve: %s\n", text.c_str());
  std::fflush(out_);
}

void ServeReport::Finish(bool ended) {
  std::lock_guard guard(lock_);
  if (quiet_) return;
  if (ended) {
    // The summary takes the progress line's place: it holds the same figures.
    ClearLine();
    platform::PrintText(out_, "vorn-serve: %s\n",
                        FormatSummary(sent_, covered_.value_or(sent_), size_,
                                      rate_.SecondsSinceFirst(now_()), rate_.BytesPerSecond())
                            .c_str());
  } else if (terminal_) {
    Draw();
    std::fputc('\n', out_);
    drawn_ = false;
  }
  std::fflush(out_);
}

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
