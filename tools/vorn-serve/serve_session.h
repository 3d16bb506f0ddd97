#pragma once
// One download served from the command line, on the core as the application runs it: the
// serial port and its watcher, the request handling, wired by a plain message loop.

#include <atomic>
#include <chrono>
#include <optional>

#include "download/file_image.h"
#include "vorn-serve/port_log.h"
#include "vorn-serve/serve_log.h"
#include "vorn-serve/serve_port.h"
#include "vorn-serve/serve_report.h"

namespace vorn::tools {

enum ServeExit : int {
  kServeEnded = 0,
  kServeBadUsage = 1,
  kServeDeviceFailed = 2,
  kServeFileFailed = 3,
  kServeHungUp = 4,
  kServeIdle = 5,
  kServeIncomplete = 6,  // --require-complete: the target ended before every byte was served
  kServeInterrupted = 130,
};

struct ServeRequest {
  ServePort port;
  FileImage image;
  std::optional<std::chrono::milliseconds> idleTimeout;
  const std::atomic<bool>* interrupted = nullptr;  // raised by a signal handler
  bool lowLatency = true;                          // asked of the driver at open
  bool verbose = false;                            // say what was set on the device
  bool wait = false;             // wait for the device to appear, and to come back after a hang-up
  bool requireComplete = false;  // a download its target ended short is kServeIncomplete
  ServeLog* log = nullptr;       // --log; null: none
  LoggedFile loggedFile;         // the file as the log names it, with --log
};

// Serves until the target's CMD_END and returns the exit status. Opens the port, and closes
// it before returning whatever the outcome.
int ServeDownload(ServeRequest request, ServeReport& report);

}  // namespace vorn::tools
