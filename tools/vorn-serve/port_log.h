#pragma once
// --log for every served port: each port's event becomes one record, with what every record
// shares (the file and its digest, the device and its by-id name).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "vorn-serve/serve_log.h"
#include "vorn-serve/serve_output.h"

namespace vorn::tools {

// The file served, as every record names it; its digest is taken once per run.
struct LoggedFile {
  std::string name;  // as given on the command line
  std::uint64_t size = 0;
  std::string sha256;
};

LoggedFile DescribeLoggedFile(const std::string& name, const std::uint8_t* bytes,
                              std::uint64_t size);

// The record of event: the coverage from its request handling, the rate over its download's
// time, the result from its exit status.
LogRecord LogRecordOf(const PortEvent& event, const LoggedFile& file,
                      std::optional<std::string> byId);

// The log's side of ServeRequest::onEvent, shared by every port: any thread may call it.
class PortEventLog {
 public:
  // warn hears, with the port it was for, once that records could not be written (serving
  // goes on) and once that they are written again, and that the log was made anew after it
  // was moved or deleted.
  using Warn = std::function<void(std::size_t port, const std::string& text)>;
  PortEventLog(ServeLog& log, LoggedFile file, Warn warn);

  // The by-id name is looked up when a port opens, and kept for its later records.
  void Record(const PortEvent& event);

 private:
  ServeLog& log_;
  const LoggedFile file_;
  Warn warn_;
  std::mutex lock_;
  std::map<std::size_t, std::optional<std::string>> byId_;  // by port
  bool failing_ = false;                                    // the last record could not be written
};

}  // namespace vorn::tools
