#pragma once
// --log for every served port: each port's event becomes one record, with what every record
// shares (the file and its digest, the device and its by-id name).

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "vorn-serve/serve_log.h"
#include "vorn-serve/serve_output.h"
#include "vorn-serve/serve_writer.h"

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

// The log's side of ServeRequest::onEvent, shared by every port: any thread may call it. The
// records go to the writer, which tells of records it could not write.
class PortEventLog {
 public:
  PortEventLog(ServeWriter& writer, LoggedFile file);

  // The by-id name is looked up when a port opens, and kept for its later records.
  void Record(const PortEvent& event);

 private:
  ServeWriter& writer_;
  const LoggedFile file_;
  std::mutex lock_;
  std::map<std::size_t, std::optional<std::string>> byId_;  // by port
};

}  // namespace vorn::tools
