// --log: one JSON object a line for every event of every port.
#include "vorn-serve/serve_log.h"

#include <charconv>
#include <cstdio>

#include "common/cli_text.h"

namespace vorn::tools {

namespace {

// Formats records as lines of JSON and appends them to a log that may be moved or deleted while in
// use. ServeLog::Write builds the line once and hands it to Append, which reopens the path if
// needed and writes under the mutex. A would-block result returns to Write, which passes it on or
// waits and tries again. Open has to succeed first, as it sets the path that Append reopens.
std::string Fixed(double value, int decimals) {
  char text[64];
  // std::to_chars ignores the locale, so the decimal mark is a dot, as JSON requires. With three
  // decimals 1.5 gives "1.500".
  auto [end, error] =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  if (error != std::errc()) return "null";  // not reached for the figures logged
  return std::string(text, end);
}

std::string OrNull(const std::optional<std::string>& text) {
  return text ? JsonString(*text) : "null";
}

std::string MissingArray(const std::vector<ServedRanges::Range>& missing) {
  std::string text = "[";
  for (const auto& [begin, end] : missing) {
    // Only the opening bracket is there before the first range, so a comma goes in front of every
    // later one. Ranges 0 to 128 and 256 to 384 give [[0,128],[256,384]], and no ranges give [].
    if (text.size() > 1) text += ',';
    text += '[' + std::to_string(begin) + ',' + std::to_string(end) + ']';
  }
  return text + ']';
}

}  // namespace

const char* LogEventText(LogEvent event) {
  switch (event) {
    case LogEvent::kOpened:
      return "opened";
    case LogEvent::kStarted:
      return "started";
    case LogEvent::kEnded:
      return "ended";
    case LogEvent::kFailed:
      return "failed";
  }
  return "";
}

const char* LogResultText(LogResult result) {
  switch (result) {
    case LogResult::kOk:
      return "ok";
    case LogResult::kIncomplete:
      return "incomplete";
    case LogResult::kHungUp:
      return "hung up";
    case LogResult::kIdle:
      return "idle";
    case LogResult::kInterrupted:
      return "interrupted";
    case LogResult::kDeviceFailed:
      return "device failed";
    case LogResult::kEmpty:
      return "empty";
  }
  return "";
}

void SetCoverage(LogRecord& record, const ServedRanges& served) {
  record.covered = served.Covered();
  // The list is limited to kLoggedMissingRanges, while the count beside it is asked for without a
  // limit, so a reader can tell when the list was cut short.
  record.missing = served.Missing(kLoggedMissingRanges);
  record.missingRanges = served.MissingCount();
}

std::string IsoUtcTime(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  // floor rounds towards the earlier time even before 1970, so the time of day left after taking
  // off the day is never negative. 1500 ms after the epoch gives 1970-01-01T00:00:01.500Z.
  const auto ms = floor<milliseconds>(time);
  const auto day = floor<days>(ms);
  const year_month_day date(day);
  const hh_mm_ss<milliseconds> clock(ms - day);
  char text[32];
  std::snprintf(
      text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
      static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
      static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
      static_cast<int>(clock.seconds().count()), static_cast<int>(clock.subseconds().count()));
  return text;
}

std::string FormatLogRecord(const LogRecord& r) {
  std::string text = "{\"time\":" + JsonString(IsoUtcTime(r.time));
  text += ",\"event\":" + JsonString(LogEventText(r.event));
  text += ",\"device\":" + JsonString(r.device);
  text += ",\"by_id\":" + OrNull(r.byId);
  text += ",\"file\":" + JsonString(r.file);
  text += ",\"size\":" + std::to_string(r.size);
  text += ",\"sha256\":" + JsonString(r.sha256);
  text += ",\"bytes_served\":" + std::to_string(r.bytesServed);
  text += ",\"covered\":" + std::to_string(r.covered);
  text += ",\"missing\":" + MissingArray(r.missing);
  text += ",\"missing_ranges\":" + std::to_string(r.missingRanges);
  text += ",\"duration_s\":" + Fixed(r.durationSeconds, 3);
  text += ",\"rate\":" + (r.rate ? Fixed(*r.rate, 0) : std::string("null"));
  text += ",\"result\":" + (r.result ? JsonString(LogResultText(*r.result)) : std::string("null"));
  text += ",\"reason\":" + OrNull(r.reason);
  text += ",\"download\":" + std::to_string(r.download);
  text += ",\"records_lost\":" + std::to_string(r.recordsLost);
  // The newline belongs to the line, so record and line end go to the file in the same append.
  return text + "}\n";
}

namespace {

// The failure's kind and system code are kept and only the text is reworded, so callers can still
// test What().
Error OpenFailure(const std::string& path, const Status& failed) {
  return Error(failed.What(), failed.System(),
               "cannot open the log " + path + ": " + failed.Why().Text());
}

}  // namespace

Status ServeLog::Open(const std::string& path) {
  std::lock_guard lock(mutex_);
  if (Status opened = file_.Open(path); !opened) return OpenFailure(path, opened);
  // Stored only after a successful open, so a failed one leaves the earlier path in place.
  path_ = path;
  return {};
}

Status ServeLog::Write(const LogRecord& record, std::string* reopened, bool wait) {
  const std::string line = FormatLogRecord(record);
  for (;;) {
    Status appended = Append(line, reopened);
    // Without wait the caller gets the would-block result and the record is not written. Other
    // failures return at once either way.
    if (appended.What() != Failure::kWouldBlock || !wait) return appended;
    // Append has released mutex_ by now, so other threads can use the log during the pause. A
    // notice set by an earlier attempt stays in reopened, as a later one does not clear it.
    AppendFile::WaitWritable({&file_}, std::chrono::milliseconds(100));
  }
}

Status ServeLog::Append(const std::string& line, std::string* reopened) {
  std::lock_guard lock(mutex_);
  // Checked before each append, so that after the log is moved away the next record goes to a file
  // at the original path and not to the moved one.
  if (!file_.PathNamesFile()) {
    // Read before Open changes it: the notice is given only if a file was open until now.
    const bool wasOpen = file_.IsOpen();
    if (Status opened = file_.Open(path_); !opened) return OpenFailure(path_, opened);
    if (wasOpen && reopened) {
      *reopened = "the log " + path_ + " was moved or deleted; writing to a new " + path_;
    }
  }
  Status appended = file_.Append(line);
  // Would-block passes through without the error text, since Write may simply try again.
  if (appended || appended.What() == Failure::kWouldBlock) return appended;
  return Error(appended.What(), appended.System(),
               "cannot write to the log " + path_ + ": " + appended.Why().Text());
}

}  // namespace vorn::tools
