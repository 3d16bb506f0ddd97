#pragma once
// What happens on one served port, one record each: the port opened, a download started,
// ended by its target or failed. A station serves many downloads on a port; each of them
// that has begun ends in exactly one kEnded or kFailed record; a port that cannot be opened
// gives one kFailed record with portFailed set. A station's download its target ended before
// asking for any block is a kFailed record with the result kServeEmpty: no board, and no
// failure of one either. A station's download that never began (the
// station ended while it waited for the board) has none.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace vorn {
class DownloadService;
}

namespace vorn::tools {

enum class PortEventKind { kOpened, kStarted, kEnded, kFailed };

// Where a report's text goes, one piece at a time: standard error by way of the writer
// (ServeWriter::Text), which never waits, or a test's own.
using TextOut = std::function<void(std::string)>;
// Text into a FILE (a test's memory stream, or where the writer is not there yet).
TextOut TextToFile(std::FILE* file);

struct PortEvent {
  PortEventKind kind = PortEventKind::kOpened;
  std::size_t port = 0;           // its place among the ports served, from 0
  std::string device;             // as given on the command line or in the device list
  std::uint64_t download = 0;     // from 1 on each port: the one under way or next to come
  std::uint64_t bytesServed = 0;  // file bytes in the replies, repeats counted
  std::uint32_t fileSize = 0;
  // From the first block served (kStarted) to the record; 0 before it.
  double seconds = 0;
  int result = 0;      // a ServeExit: 0 for kOpened, kStarted and kEnded
  std::string reason;  // why it failed, one line; empty unless kFailed
  // kFailed: the port itself failed (it cannot be opened), with no download under way.
  bool portFailed = false;
  std::chrono::system_clock::time_point at{};
  // The port's request handling, for what it knows of the download (such as the file bytes
  // it covered); only valid during the call.
  const DownloadService* service = nullptr;
};

// Called on the port's own thread (several ports call at once): it must be thread-safe, and
// quick, as the port waits for it.
using PortEventSink = std::function<void(const PortEvent&)>;

// Where one served port tells what it does: the progress of its download, its warnings and
// errors, and its events. One port alone prints them as vorn-serve always has (ServeReport);
// a server of many ports gathers them into one view.
class ServeOutput {
 public:
  virtual void Start() = 0;                     // the port is open
  virtual void Update(std::uint64_t sent) = 0;  // the bytes served so far
  virtual void Warn(const std::string& text) = 0;
  virtual void Note(const std::string& text) = 0;  // for --verbose
  virtual void Error(const std::string& text) = 0;
  // The distinct bytes of the file the download sent, told just before Finish.
  virtual void Covered(std::uint64_t) {}
  // The download is over, ended by its target or not.
  virtual void Finish(bool ended) = 0;
  virtual void Event(const PortEvent&) {}

 protected:
  ~ServeOutput() = default;
};

}  // namespace vorn::tools
