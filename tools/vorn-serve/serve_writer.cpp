// The writer thread: it takes one record and one piece of text at a time out of their
// queues and writes them with the lock let go, so that a port's Record or Text never waits
// for a write; an output that takes nothing now is waited on (poll) while the other goes on.
#include "vorn-serve/serve_writer.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace vorn::tools {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// How long the thread sleeps on an output that takes nothing, before it looks at the queues
// again (new text for the other output, the end).
constexpr auto kBlockedLook = 50ms;

}  // namespace

struct ServeWriter::Shared {
  struct Queued {
    std::size_t port = 0;
    LogRecord record;
  };
  struct Said {
    std::size_t port;
    std::string text;
  };

  std::unique_ptr<ServeLog> log;
  std::unique_ptr<AppendFile> errorOut;
  Limits limits;
  std::mutex lock;
  std::condition_variable changed;  // something queued, or an end asked for
  std::condition_variable drained;  // a queue emptied or was given up, or the thread ended
  std::deque<Queued> records;
  std::deque<std::string> texts;
  std::size_t textBytes = 0;
  bool recordOut = false;  // the thread holds a record out of its queue
  bool textOut = false;
  bool logOpen = false;                              // records are taken
  std::optional<Clock::time_point> logEnd, textEnd;  // the grace asked for
  bool ended = false;                                // the thread has returned
  std::uint64_t lost = 0;
  std::uint64_t lostBefore = 0;  // when dropping began
  std::uint64_t dropped = 0;     // text bytes
  bool dropping = false;         // records are lost: said once, and once when they go again
  Warn warn;
  int telling = 0;         // threads calling a copy of warn, with the lock let go
  std::vector<Said> said;  // warnings to tell, with the lock let go

  std::string LogPath() const { return log ? log->Path() : std::string(); }
  // With lock held.
  void StartDropping(std::size_t port, std::string why) {
    if (dropping) return;
    dropping = true;
    lostBefore = lost - 1;
    said.push_back({port, std::move(why)});
  }
  void Recovered(std::size_t port) {
    // Only once the queue is empty: a reader that keeps just behind would make the two
    // warnings take turns for every record.
    if (!dropping || !records.empty()) return;
    dropping = false;
    said.push_back({port, "records go to the log " + LogPath() + " again (" +
                              LostRecordsText(lost - lostBefore) + ")"});
  }
  // With lock held: what is to be told, for telling with it let go.
  std::vector<Said> TakeSaid() { return std::exchange(said, {}); }
  // Called with the lock let go, after telling was counted up under it.
  void Tell(std::vector<Said> told, const Warn& to) {
    if (to) {
      for (const Said& s : told) to(s.port, s.text);
    }
    std::lock_guard guard(lock);
    --telling;
    drained.notify_all();
  }
};

ServeWriter::ServeWriter(std::unique_ptr<ServeLog> log, std::unique_ptr<AppendFile> errorOut,
                         Limits limits)
    : shared_(std::make_shared<Shared>()) {
  shared_->logOpen = log != nullptr;
  shared_->log = std::move(log);
  shared_->errorOut = std::move(errorOut);
  shared_->limits = limits;
  thread_ = std::thread(&ServeWriter::Run, shared_);
}

ServeWriter::~ServeWriter() {
  if (thread_.joinable()) {
    FinishLog(0ms);
    Finish(0ms);
  }
}

void ServeWriter::SetWarn(Warn warn) {
  std::unique_lock guard(shared_->lock);
  shared_->warn = std::move(warn);
  shared_->drained.wait(guard, [this] { return shared_->telling == 0; });
}

void ServeWriter::Record(std::size_t port, LogRecord record) {
  Shared& s = *shared_;
  std::vector<Shared::Said> told;
  Warn warn;
  {
    std::lock_guard guard(s.lock);
    if (!s.logOpen) {
      ++s.lost;
      return;
    }
    if (s.records.size() < s.limits.records) {
      s.records.push_back({port, std::move(record)});
      s.changed.notify_one();
      return;
    }
    ++s.lost;
    s.StartDropping(
        port, "the log " + s.LogPath() + " takes no more records; they are dropped until it does");
    told = s.TakeSaid();
    warn = s.warn;
    ++s.telling;
  }
  s.Tell(std::move(told), warn);
}

void ServeWriter::Text(std::string text) {
  Shared& s = *shared_;
  std::lock_guard guard(s.lock);
  if (!s.errorOut || s.textEnd || s.textBytes + text.size() > s.limits.textBytes) {
    s.dropped += text.size();
    return;
  }
  s.textBytes += text.size();
  s.texts.push_back(std::move(text));
  s.changed.notify_one();
}

void ServeWriter::Run(std::shared_ptr<Shared> shared) {
  Shared& s = *shared;
  std::optional<Shared::Queued> record;
  std::optional<std::string> text;
  std::unique_lock guard(s.lock);
  for (;;) {
    const Clock::time_point now = Clock::now();
    if (s.logEnd && now >= *s.logEnd) {  // past its grace: what is left is lost
      s.lost += s.records.size() + (record ? 1 : 0);
      s.records.clear();
      record.reset();
      s.logOpen = false;
    }
    if (s.textEnd && now >= *s.textEnd) {
      for (const std::string& t : s.texts) s.dropped += t.size();
      if (text) s.dropped += text->size();
      s.texts.clear();
      s.textBytes = 0;
      text.reset();
    }
    if (!record && !s.records.empty()) {
      record = std::move(s.records.front());
      s.records.pop_front();
    }
    if (!text && !s.texts.empty()) {
      text = std::move(s.texts.front());
      s.textBytes -= text->size();
      s.texts.pop_front();
    }
    s.recordOut = record.has_value();
    s.textOut = text.has_value();
    if (!record && !text) {
      s.drained.notify_all();
      if (s.logEnd && s.textEnd) break;
      s.changed.wait(guard);
      continue;
    }
    if (record) record->record.recordsLost = s.lost;
    guard.unlock();

    bool recordWaits = false;
    std::string reason, reopened;
    bool written = false;
    if (record) {
      const Status logged = s.log->Write(record->record, &reopened, false);
      written = logged.Ok();
      recordWaits = logged.What() == Failure::kWouldBlock;
      if (!logged && !recordWaits) reason = logged.Why().Text();
    }
    bool textWaits = false;
    const bool textBefore = text.has_value();
    if (text) {
      const Status out = s.errorOut->Append(*text);
      textWaits = out.What() == Failure::kWouldBlock;
      if (!out && !textWaits) {
        guard.lock();
        s.dropped += text->size();  // standard error has no reader any more
        guard.unlock();
      }
      if (!textWaits) text.reset();
    }

    guard.lock();
    if (record) {
      const std::size_t port = record->port;
      if (!reopened.empty()) s.said.push_back({port, reopened});
      if (written) {
        s.Recovered(port);
        record.reset();
      } else if (!recordWaits) {
        ++s.lost;
        s.StartDropping(port, reason);
        record.reset();
      }
    }
    std::vector<Shared::Said> told = s.TakeSaid();
    const Warn warn = s.warn;  // as it is now: SetWarn may have changed it meanwhile
    ++s.telling;
    guard.unlock();
    s.Tell(std::move(told), warn);
    // Only when neither output moved: while one takes text, the other is tried again at once.
    const bool moved = written || (textBefore && !textWaits);
    if (!moved && (recordWaits || textWaits)) {
      AppendFile::WaitWritable(
          {recordWaits ? &s.log->File() : nullptr, textWaits ? s.errorOut.get() : nullptr},
          kBlockedLook);
    }
    guard.lock();
  }
  s.ended = true;
  s.drained.notify_all();
}

std::uint64_t ServeWriter::FinishLog(std::chrono::milliseconds grace) {
  Shared& s = *shared_;
  std::unique_lock guard(s.lock);
  const Clock::time_point end = Clock::now() + grace;
  if (!s.logEnd) s.logEnd = end;
  s.changed.notify_one();
  // A little past the grace: the thread gives up on its own, unless a write holds it.
  s.drained.wait_until(guard, end + 50ms, [&] {
    return s.ended || !s.logOpen || (s.records.empty() && !s.recordOut);
  });
  s.logOpen = false;
  s.lost += s.records.size() + (s.recordOut ? 1 : 0);
  s.records.clear();
  s.recordOut = false;
  return s.lost;
}

void ServeWriter::Finish(std::chrono::milliseconds grace) {
  if (!thread_.joinable()) return;
  Shared& s = *shared_;
  {
    std::unique_lock guard(s.lock);
    if (!s.logEnd) s.logEnd = Clock::now();
    if (!s.textEnd) s.textEnd = Clock::now() + grace;
    s.warn = nullptr;  // whoever it told goes now
    s.changed.notify_one();
    s.drained.wait_until(guard, *s.textEnd + 50ms, [&] { return s.ended; });
    if (!s.ended) {
      // A write the system holds (a log on a server that went away): the thread keeps what
      // it needs and goes with the process.
      thread_.detach();
      return;
    }
  }
  thread_.join();
}

std::uint64_t ServeWriter::RecordsLost() const {
  std::lock_guard guard(shared_->lock);
  return shared_->lost;
}

std::uint64_t ServeWriter::TextDropped() const {
  std::lock_guard guard(shared_->lock);
  return shared_->dropped;
}

std::string LostRecordsText(std::uint64_t lost) {
  if (lost == 0) return "";
  return std::to_string(lost) + (lost == 1 ? " log record lost" : " log records lost");
}

}  // namespace vorn::tools
