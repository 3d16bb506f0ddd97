/*
 * Turns byte counts and elapsed time into text and keeps a single status line up to date on a
 * stream. Start and Update lead to Draw, which rewrites the line in place and marks it as drawn.
 * Warn and Error wipe a drawn line before printing, so messages never run into it, and Finish
 * closes the report. Without a terminal, or when quiet, Draw is not reached and no escape codes
 * are written.
 */
#include "serve/progress_line.h"

#include <algorithm>
#include <cmath>

namespace vorn::tools {

namespace {

double Seconds(ProgressLine::Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// Text beyond 159 characters is cut off, never written past the buffer.
std::string Printed(const char* format, auto... values) {
  char text[160];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

}  // namespace

std::string FormatRate(double bytesPerSecond) {
  if (bytesPerSecond >= 1e6) return Printed("%.1f MB/s", bytesPerSecond / 1e6);
  if (bytesPerSecond >= 1e3) return Printed("%.1f kB/s", bytesPerSecond / 1e3);
  return Printed("%.0f B/s", bytesPerSecond);
}

std::string FormatProgress(std::uint64_t sent, std::uint64_t size, double seconds) {
  // Repeated blocks count again, so the total can pass the file's size.
  const std::uint64_t done = std::min(sent, size);
  // An empty file counts as complete, which also avoids dividing by zero. The division rounds
  // down, so 100 appears only once sent reaches size.
  const unsigned percent = size == 0 ? 100 : static_cast<unsigned>(done * 100 / size);
  std::string text = Printed("%llu/%llu bytes %3u%%", static_cast<unsigned long long>(sent),
                             static_cast<unsigned long long>(size), percent);
  // With no time or no bytes there is no rate, and the time left would need a division by zero.
  if (seconds <= 0 || sent == 0) return text;
  const double rate = static_cast<double>(sent) / seconds;
  text += "  " + FormatRate(rate);
  // For 1048576 of 16777216 bytes in 0.2 s the rate is 5242880 B/s, and the remaining 15728640
  // bytes give 3 s. Using done rather than sent keeps the unsigned subtraction from wrapping when
  // blocks were repeated.
  const double left = static_cast<double>(size - done) / rate;
  text += Printed("  %.0f s left", std::ceil(left));
  return text;
}

std::string FormatSummary(std::uint64_t sent, std::uint64_t size, double seconds) {
  std::string text =
      Printed("served %llu/%llu bytes in %.2f s", static_cast<unsigned long long>(sent),
              static_cast<unsigned long long>(size), seconds);
  if (seconds > 0) text += " (" + FormatRate(static_cast<double>(sent) / seconds) + ")";
  return text;
}

ProgressLine::ProgressLine(std::FILE* out, bool terminal, bool quiet, std::uint64_t size)
    : out_(out), terminal_(terminal), quiet_(quiet), size_(size) {}

void ProgressLine::Start() {
  start_ = Clock::now();
  if (terminal_ && !quiet_) Draw();
}

void ProgressLine::Update(std::uint64_t sent) {
  // The rate counts from the first block: the target may take its time to begin.
  if (!serving_) start_ = Clock::now();
  serving_ = true;
  sent_ = sent;
  if (!terminal_ || quiet_) return;
  if (Clock::now() - lastDraw_ >= std::chrono::milliseconds(100)) Draw();
}

void ProgressLine::Draw() {
  lastDraw_ = Clock::now();
  // \033[K clears what a longer earlier line left behind.
  std::fprintf(out_, "\r%s\033[K",
               FormatProgress(sent_, size_, Seconds(lastDraw_ - start_)).c_str());
  std::fflush(out_);
  drawn_ = true;
}

void ProgressLine::ClearLine() {
  if (!drawn_) return;
  std::fputs("\r\033[K", out_);
  drawn_ = false;
}

void ProgressLine::Warn(const std::string& text) {
  ClearLine();
  std::fprintf(out_, "vorn-serve: warning: %s\n", text.c_str());
  // ClearLine removed the status line, so it is drawn again below the warning at once, whatever
  // the 100 ms limit says.
  if (terminal_ && !quiet_) Draw();
  std::fflush(out_);
}

void ProgressLine::Error(const std::string& text) {
  ClearLine();
  std::fprintf(out_, "vorn-serve: %s\n", text.c_str());
  std::fflush(out_);
}

void ProgressLine::Finish(bool ended) {
  if (quiet_) return;
  if (terminal_) {
    // Drawn without the 100 ms limit, so the last count is shown. Clearing drawn_ after the
    // newline lets a later Error print below the line instead of wiping it.
    Draw();
    std::fputc('\n', out_);
    drawn_ = false;
  } else if (ended) {
    std::fprintf(out_, "vorn-serve: %s\n",
                 FormatSummary(sent_, size_, Seconds(Clock::now() - start_)).c_str());
  }
  std::fflush(out_);
}

}  // namespace vorn::tools
