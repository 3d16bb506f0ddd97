// --log for every served port.
#include "vorn-serve/port_log.h"

#include "common/serial_list.h"
#include "common/sha256.h"
#include "download/download_service.h"
#include "os/serial_device.h"
#include "os/tools_os.h"
#include "vorn-serve/serve_exit.h"

namespace vorn::tools {

namespace {

// Turns each port event into one log record and passes it to the writer. PortEventLog::Record
// finds the port's by-id name under its lock, then LogRecordOf copies the event's figures and
// works out coverage, rate and result. The file's name, size and digest are taken beforehand and
// copied into every record.
LogEvent EventOf(PortEventKind kind) {
  switch (kind) {
    case PortEventKind::kOpened:
      return LogEvent::kOpened;
    case PortEventKind::kStarted:
      return LogEvent::kStarted;
    case PortEventKind::kEnded:
      return LogEvent::kEnded;
    case PortEventKind::kFailed:
      break;
  }
  return LogEvent::kFailed;
}

std::optional<LogResult> ResultOf(const PortEvent& event) {
  switch (event.kind) {
    case PortEventKind::kOpened:
    case PortEventKind::kStarted:
      return std::nullopt;
    case PortEventKind::kEnded:
      return LogResult::kOk;
    case PortEventKind::kFailed:
      break;
  }
  // A status without a case of its own is logged as a device failure, so a new one needs a case
  // here to be told apart.
  switch (event.result) {
    case kServeIncomplete:
      return LogResult::kIncomplete;
    case kServeHungUp:
      return LogResult::kHungUp;
    case kServeIdle:
      return LogResult::kIdle;
    case kServeInterrupted:
      return LogResult::kInterrupted;
    case kServeEmpty:
      return LogResult::kEmpty;
    default:
      return LogResult::kDeviceFailed;
  }
}

}  // namespace

LoggedFile DescribeLoggedFile(const std::string& name, const std::uint8_t* bytes,
                              std::uint64_t size) {
  return {name, size, Sha256Hex(bytes, static_cast<std::size_t>(size))};
}

LogRecord LogRecordOf(const PortEvent& event, const LoggedFile& file,
                      std::optional<std::string> byId) {
  LogRecord r;
  r.time = event.at;
  r.event = EventOf(event.kind);
  r.device = event.device;
  r.byId = std::move(byId);
  r.file = file.name;
  r.size = file.size;
  r.sha256 = file.sha256;
  r.bytesServed = event.bytesServed;
  // The figures are copied out now, because the service pointer does not outlive the call. Without
  // a service, a fresh ServedRanges of the file's size stands in.
  SetCoverage(r, event.service ? event.service->Served() : ServedRanges(file.size));
  r.durationSeconds = event.seconds;
  // The rate stays unset when no time has passed or nothing was served, which also avoids dividing
  // by zero. 115200 bytes in 10 seconds give 11520.
  if (event.seconds > 0 && event.bytesServed > 0) {
    r.rate = static_cast<double>(event.bytesServed) / event.seconds;
  }
  r.result = ResultOf(event);
  if (!event.reason.empty()) r.reason = event.reason;
  r.download = event.download;
  return r;
}

PortEventLog::PortEventLog(ServeWriter& writer, LoggedFile file)
    : writer_(writer), file_(std::move(file)) {}

void PortEventLog::Record(const PortEvent& event) {
  std::optional<std::string> byId;
  {
    std::lock_guard lock(lock_);
    // Each opening replaces the kept name. A port that fails before it ever opened has no entry
    // yet and is looked up too. A device without a by-id name is stored as nullopt, so it is not
    // looked up again for later events.
    if (event.kind == PortEventKind::kOpened || !byId_.count(event.port)) {
      // COM1 names ./COM1 or /dev/ttyS0; the link is followed, the device never opened.
      byId_[event.port] = ByIdName(platform::DevicePathForName(event.device));
    }
    // A copy, so that the record is built and written after lock_ is released and other ports need
    // not wait for that.
    byId = byId_[event.port];
  }
  writer_.Record(event.port, LogRecordOf(event, file_, std::move(byId)));
}

}  // namespace vorn::tools
