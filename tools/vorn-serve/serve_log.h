#pragma once
// --log: one JSON object a line for every event of every port (opened, a download started,
// ended or failed), appended to a file that several servers may share.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "download/download_service.h"
#include "os/result.h"
#include "os/tools_os.h"

namespace vorn::tools {

enum class LogEvent { kOpened, kStarted, kEnded, kFailed };
enum class LogResult { kOk, kIncomplete, kHungUp, kIdle, kInterrupted, kDeviceFailed, kEmpty };

const char* LogEventText(LogEvent event);     // "opened", "started", "ended", "failed"
const char* LogResultText(LogResult result);  // "ok", "incomplete", "hung up", ..., "empty"

// A record lists at most this many missing ranges; missingRanges counts them all.
inline constexpr std::size_t kLoggedMissingRanges = 32;

struct LogRecord {
  std::chrono::system_clock::time_point time;
  LogEvent event = LogEvent::kOpened;
  std::string device;
  std::optional<std::string> byId;  // the name under /dev/serial/by-id
  std::string file;                 // as given on the command line
  std::uint64_t size = 0;
  std::string sha256;                        // of the file served, hex
  std::uint64_t bytesServed = 0;             // file bytes sent, repeats counted
  std::uint64_t covered = 0;                 // distinct file bytes sent
  std::vector<ServedRanges::Range> missing;  // the first ranges never asked for
  std::uint64_t missingRanges = 0;
  double durationSeconds = 0;
  std::optional<double> rate;       // bytes per second
  std::optional<LogResult> result;  // none while a port opens and a download starts
  std::optional<std::string> reason;
  std::uint64_t download = 1;     // the n-th download on that port
  std::uint64_t recordsLost = 0;  // this run's records that never reached the log before it
};

// Takes covered, missing and missingRanges from served.
void SetCoverage(LogRecord& record, const ServedRanges& served);

// "2026-12-22T11:25:20.123Z"
std::string IsoUtcTime(std::chrono::system_clock::time_point time);
// The record as one JSON object and its newline.
std::string FormatLogRecord(const LogRecord& record);

// The log file. Records go out one write each, so lines from several threads and processes
// never mix, and each is whole or absent; any thread may write, and a write never waits for
// a reader (vorn-serve's one writer thread does, see ServeWriter).
class ServeLog {
 public:
  // A failure with the reason on one line, such as "cannot open the log run.jsonl:
  // Permission denied". Never waits: a named pipe that nothing reads is refused.
  Status Open(const std::string& path);
  // Before each record the path is looked at: when it no longer names the open file (moved or
  // deleted, as log rotation does), the log is made again at the path and reopened says so.
  // A pipe that takes nothing now is waited for, or, when wait is false, a kWouldBlock
  // failure (nothing written, nothing to tell).
  Status Write(const LogRecord& record, std::string* reopened = nullptr, bool wait = true);
  const std::string& Path() const { return path_; }  // as given to Open
  const AppendFile& File() const { return file_; }   // to wait on, with the lock not held

 private:
  Status Append(const std::string& line, std::string* reopened);

  std::mutex mutex_;
  AppendFile file_;
  std::string path_;
};

}  // namespace vorn::tools
