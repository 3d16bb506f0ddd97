#pragma once
// The log records of one served port: what every record of it shares (the file, the device
// and its by-id name) and one record per event, the downloads numbered from 1.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "download/served_ranges.h"
#include "vorn-serve/serve_log.h"

namespace vorn::tools {

// The file served, as every record names it; its digest is taken once per run.
struct LoggedFile {
  std::string name;  // as given on the command line
  std::uint64_t size = 0;
  std::string sha256;
};

// name as given, with the digest of its bytes: the one pass over the file a run makes.
LoggedFile DescribeLoggedFile(const std::string& name, const std::uint8_t* bytes,
                              std::uint64_t size);

class PortLog {
 public:
  using Clock = std::chrono::steady_clock;
  using Warn = std::function<void(const std::string&)>;

  // log null: nothing is written. warn hears, once, that a record could not be written;
  // serving goes on. file must outlive this.
  PortLog(ServeLog* log, const LoggedFile& file, std::string device, Warn warn);

  // Records before a download has started carry the number of the one to come.
  void Opened();   // the port is open; its by-id name is looked up now
  void Started();  // the next download: the first request came
  // The download ended by its target (result kOk or kIncomplete) or failed (kHungUp, kIdle,
  // kInterrupted, kDeviceFailed); served holds its coverage.
  void Ended(LogResult result, std::uint64_t bytesServed, const ServedRanges& served,
             std::optional<std::string> reason = std::nullopt);
  // The port failed with no download running, as when it cannot be opened.
  void Failed(LogResult result, std::string reason);

  std::uint64_t Downloads() const { return downloads_; }

 private:
  LogRecord Record(LogEvent event, std::uint64_t download) const;
  void Write(const LogRecord& record);

  ServeLog* log_;
  const LoggedFile& file_;
  std::string device_;
  std::optional<std::string> byId_;
  Warn warn_;
  bool warned_ = false;
  std::uint64_t downloads_ = 0;
  Clock::time_point started_{};
};

}  // namespace vorn::tools
