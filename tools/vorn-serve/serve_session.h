#pragma once
// One port served from the command line, on the core as the application runs it: the port's
// session (its serial port, watcher and request handling), whose requests are answered on the
// watcher thread. The thread that calls ServeDownload opens, waits and closes. Several
// sessions run at once on threads of their own, one per port.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "vorn-serve/serve_exit.h"
#include "vorn-serve/serve_output.h"
#include "vorn-serve/serve_port.h"

namespace vorn::tools {

// A target's end judged again, as --require-complete does: a status and its reason make the
// end a failure.
struct EndVerdict {
  int result = kServeIncomplete;
  std::string reason;
};
using EndJudge = std::function<std::optional<EndVerdict>(const DownloadService&)>;

struct ServeRequest {
  ServePort port;
  std::size_t portIndex = 0;                    // its place among the ports served, for its events
  std::shared_ptr<const std::uint8_t[]> image;  // read-only: every port serves the same one
  std::uint32_t size = 0;
  std::optional<std::chrono::milliseconds> idleTimeout;
  const std::atomic<bool>* interrupted = nullptr;  // raised by a signal handler
  bool lowLatency = true;                          // asked of the driver at open
  bool verbose = false;                            // say what was set on the device
  bool wait = false;  // wait for the device to appear, and to come back after a hang-up
  // Board after board until interrupted, waiting for the device whenever it is gone; the
  // idle time-out then counts only while a download is under way.
  bool station = false;
  PortEventSink onEvent;  // may be empty
  EndJudge judgeEnd;      // may be empty: the target's word stands
};

// Serves until the target's CMD_END (in a station: until interrupted) and returns the exit
// status: in a station 0, or the most serious of its failed downloads and of the port's own
// failure. Opens the port, and closes it before returning whatever the outcome. Boxes asked
// for while it serves speak for output (platform::MessageBoxSource).
int ServeDownload(const ServeRequest& request, ServeOutput& output);

// --require-complete: how the end of a download its target ended is judged again.
// None when every byte of the file was served; otherwise kServeIncomplete, with how much was.
// An EndJudge for ServeRequest.
std::optional<EndVerdict> RequireComplete(const DownloadService& service);

}  // namespace vorn::tools
