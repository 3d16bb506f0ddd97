#pragma once
// vorn-serve's output off the serving path: log records and standard error's text wait in
// bounded queues for one writer thread, so a port never waits for a reader of either. A
// writer that cannot write (a pipe nobody reads, a full disk, a reader gone) drops what does
// not fit and counts the log records lost; it says once when that starts and once when
// records go out again.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "os/tools_os.h"
#include "vorn-serve/serve_log.h"

namespace vorn::tools {

class ServeWriter {
 public:
  // Hears, on whichever thread found it out and with no lock of the writer held, that
  // records for port's log could not be written, go there again, or that the log was made
  // anew after it was moved or deleted.
  using Warn = std::function<void(std::size_t port, const std::string& text)>;
  struct Limits {
    std::size_t records = 4096;       // log records queued at most
    std::size_t textBytes = 1 << 20;  // standard error's bytes queued at most
  };

  // log may be null (no --log); errorOut takes the text (standard error, or a test's pipe).
  // Both are the writer's: a write that holds its thread past the end must find them there.
  ServeWriter(std::unique_ptr<ServeLog> log, std::unique_ptr<AppendFile> errorOut, Limits limits);
  ServeWriter(std::unique_ptr<ServeLog> log, std::unique_ptr<AppendFile> errorOut)
      : ServeWriter(std::move(log), std::move(errorOut), Limits{}) {}
  ~ServeWriter();  // Finish with no grace, when not done yet
  ServeWriter(const ServeWriter&) = delete;
  ServeWriter& operator=(const ServeWriter&) = delete;

  // Any thread. Once it returns, the warn it replaced is called no more, also not by a
  // thread that was telling it something meanwhile.
  void SetWarn(Warn warn);

  // Any thread; never waits. A record that finds the queue full is lost and counted.
  void Record(std::size_t port, LogRecord record);
  // Any thread; never waits. Text that finds the queue full is dropped.
  void Text(std::string text);

  // The records still queued get up to grace to be written; the rest are counted lost, and
  // later records too. Returns the records lost in all.
  std::uint64_t FinishLog(std::chrono::milliseconds grace);
  // Then the text the same way; the thread ends, or is left to the process's end when a
  // write holds it past grace.
  void Finish(std::chrono::milliseconds grace);

  std::uint64_t RecordsLost() const;
  std::uint64_t TextDropped() const;  // bytes

 private:
  struct Shared;
  static void Run(std::shared_ptr<Shared> shared);

  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

// "N log records lost" for the summary; empty for none.
std::string LostRecordsText(std::uint64_t lost);

}  // namespace vorn::tools
