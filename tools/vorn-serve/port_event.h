#pragma once
// What happens on one served port, one record each: the port opened, a download started,
// ended by its target or failed. A station serves many downloads on a port; each of them
// ends in exactly one kEnded or kFailed record, and a port that never opens gives one
// kFailed record with download 0.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace vorn {
class DownloadService;
}

namespace vorn::tools {

enum class PortEventKind { kOpened, kStarted, kEnded, kFailed };

struct PortEvent {
  PortEventKind kind = PortEventKind::kOpened;
  std::size_t port = 0;           // its place among the ports served, from 0
  std::string device;             // as given on the command line or in the device list
  std::uint64_t download = 0;     // from 1 on each port; 0 before the first one has begun
  std::uint64_t bytesServed = 0;  // file bytes in the replies, repeats counted
  std::uint32_t fileSize = 0;
  // From the first block served (kStarted) to the record; 0 before it.
  double seconds = 0;
  int result = 0;      // a ServeExit: 0 for kOpened, kStarted and kEnded
  std::string reason;  // why it failed, one line; empty unless kFailed
  std::chrono::system_clock::time_point at{};
  // The port's request handling, for what it knows of the download (such as the file bytes
  // it covered); only valid during the call.
  const DownloadService* service = nullptr;
};

// Called on the port's own thread (several ports call at once): it must be thread-safe, and
// quick, as the port waits for it.
using PortEventSink = std::function<void(const PortEvent&)>;

}  // namespace vorn::tools
