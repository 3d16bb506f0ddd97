#include "vorn-serve/port_log.h"

#include "common/by_id_name.h"
#include "common/sha256.h"
#include "platform/serial_device.h"

namespace vorn::tools {

LoggedFile DescribeLoggedFile(const std::string& name, const std::uint8_t* bytes,
                              std::uint64_t size) {
  return {name, size, Sha256Hex(bytes, static_cast<std::size_t>(size))};
}

PortLog::PortLog(ServeLog* log, const LoggedFile& file, std::string device, Warn warn)
    : log_(log), file_(file), device_(std::move(device)), warn_(std::move(warn)) {}

LogRecord PortLog::Record(LogEvent event, std::uint64_t download) const {
  LogRecord r;
  r.time = std::chrono::system_clock::now();
  r.event = event;
  r.device = device_;
  r.byId = byId_;
  r.file = file_.name;
  r.size = file_.size;
  r.sha256 = file_.sha256;
  if (file_.size > 0) {  // nothing served yet
    r.missing = {{0, file_.size}};
    r.missingRanges = 1;
  }
  r.download = download;
  return r;
}

void PortLog::Write(const LogRecord& record) {
  std::string reason;
  if (!log_ || log_->Write(record, reason) || warned_) return;
  warned_ = true;
  if (warn_) warn_(reason);
}

void PortLog::Opened() {
  if (!log_) return;
  byId_ = ByIdName(platform::DevicePathForName(device_));  // COM1 names ./COM1 or /dev/ttyS0
  Write(Record(LogEvent::kOpened, downloads_ + 1));
}

void PortLog::Started() {
  ++downloads_;
  started_ = Clock::now();
  if (log_) Write(Record(LogEvent::kStarted, downloads_));
}

void PortLog::Ended(LogResult result, std::uint64_t bytesServed, const ServedRanges& served,
                    std::optional<std::string> reason) {
  if (!log_) return;
  LogRecord r = Record(result == LogResult::kOk ? LogEvent::kEnded : LogEvent::kFailed, downloads_);
  r.bytesServed = bytesServed;
  SetCoverage(r, served);
  r.durationSeconds = std::chrono::duration<double>(Clock::now() - started_).count();
  if (r.durationSeconds > 0 && bytesServed > 0) {
    r.rate = static_cast<double>(bytesServed) / r.durationSeconds;
  }
  r.result = result;
  r.reason = std::move(reason);
  Write(r);
}

void PortLog::Failed(LogResult result, std::string reason) {
  if (!log_) return;
  LogRecord r = Record(LogEvent::kFailed, downloads_ + 1);
  r.result = result;
  r.reason = std::move(reason);
  Write(r);
}

}  // namespace vorn::tools
