// One port served from the command line.
#include "vorn-serve/serve_session.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "download/download_service.h"
#include "port/port_session.h"
#include "runtime/message_box.h"
#include "serial/serial_port.h"
#include "vorn-serve/serve_wait.h"

namespace vorn::tools {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A signal handler can only raise a flag; the wait for the end looks at it this often.
constexpr auto kInterruptLook = 100ms;

std::string LowLatencyNote(const std::string& device, LowLatency result) {
  switch (result) {
    case LowLatency::kNotAsked:
      return device + ": low-latency mode not asked for (--no-low-latency)";
    case LowLatency::kUnsupported:
      return device + ": the driver has no low-latency mode; its latency is left as it is";
    case LowLatency::kAlreadyOn:
      return device + ": low-latency mode was already on";
    case LowLatency::kSet:
      return device + ": low-latency mode on; it is switched off again at the end";
  }
  return "";
}

// Why a download did not end, as a port's event and its summary give it.
std::string FailureReason(int outcome) {
  switch (outcome) {
    case kServeHungUp:
      return "hung up before the end";
    case kServeIdle:
      return "the target has been silent too long";
    case kServeInterrupted:
      return "interrupted";
    default:
      return "";
  }
}

// The session of one served port, and its listener: requests are answered on the port's
// watcher thread as they arrive (one wake-up per request, not two), while the thread that runs
// it opens the port, waits on one condition for the end, a lost line, an interruption or the
// idle time-out, and closes. lock_ keeps the two apart: the watcher holds it while it
// handles, this thread while it reads or changes what the watcher uses.
class ServeSession final : public PortListener, public DownloadListener {
 public:
  ServeSession(const ServeRequest& request, ServeOutput& out);
  int Run();

  // The watcher thread.
  void BytesArrived(std::uint16_t portNumber) override;
  void LineLost(std::uint16_t portNumber) override;
  // The watcher thread, inside a handling.
  void Progress(std::uint32_t bytesSent) override { out_.Update(bytesSent); }
  void Over() override {}  // no window to close; the bytes are dropped

 private:
  using Guard = std::unique_lock<std::mutex>;

  int ServeOne();
  int ServeBoards();
  std::optional<ServeExit> OpenPort();
  bool Reopen(std::optional<ServeExit>& failed);
  int AwaitEnd();
  std::optional<int> Outcome(Guard& guard);
  Clock::time_point NextLook() const;
  void Handle();
  bool KeepWriting();
  void NextDownload();
  void CloseAfterServing();
  bool UnderWay() const { return startedAt_.has_value(); }
  bool Interrupted() const { return request_.interrupted && request_.interrupted->load(); }
  bool Idle() const;
  std::optional<ServeExit> StopReason() const;
  // The target's end, or the failure a judge makes of it.
  std::optional<EndVerdict> JudgeEnd() const;
  void Emit(PortEventKind kind, int result = 0, const std::string& reason = "");
  // The port cannot be opened (or a signal ended the wait for it).
  void EmitOpenFailure(int result);

  const ServeRequest& request_;
  const ServePort& chosen_;
  ServeOutput& out_;
  platform::MessageBoxSource boxes_;  // the watcher started here speaks for this port too
  PortSession session_;
  CSerialPort& port_;
  ServePortOpener opener_;

  std::mutex lock_;
  std::condition_variable changed_;  // serving_ fell, or the line went
  bool serving_ =
      false;  // the watcher answers: not while the port opens, between boards, at the end
  bool lineLost_ = false;
  bool closing_ = false;  // the last replies drain: a wait gives way to a signal only
  Clock::time_point lastHeard_ = Clock::now();
  platform::DWORD lastWaiting_ = 0;     // bytes the driver held at the last look
  std::optional<ServeExit> abandoned_;  // why a reply's wait gave up
  std::uint64_t download_ = 0;
  std::optional<Clock::time_point> startedAt_;  // the first block of this download
  bool portFailed_ = false;
};

ServeSession::ServeSession(const ServeRequest& request, ServeOutput& out)
    : request_(request),
      chosen_(request.port),
      out_(out),
      boxes_(&out),
      session_(platform::SystemSerialDriver(), platform::DefaultThreadStarter(), *this),
      port_(session_.m_Port),
      opener_(request.wait || request.station, request.interrupted) {
  port_.AskLowLatency(request.lowLatency);
  port_.SetWaitHook([this] { return KeepWriting(); });
}

void ServeSession::BytesArrived(std::uint16_t) {
  std::lock_guard guard(lock_);
  lastHeard_ = Clock::now();
  if (serving_) Handle();
}

void ServeSession::LineLost(std::uint16_t) {
  std::lock_guard guard(lock_);
  lineLost_ = true;
  changed_.notify_all();
}

// With lock_ held, on the watcher thread or, for what came while the watcher did not answer,
// on this one.
void ServeSession::Handle() {
  session_.OnCommRxChar();
  if (!startedAt_ && session_.BytesSent() > 0) {
    startedAt_ = lastHeard_;
    Emit(PortEventKind::kStarted);
  }
  if (!session_.Downloading() || abandoned_) {
    serving_ = false;  // later bytes wait in the queue for the next download, if any
    changed_.notify_all();
  }
}

// Asked between the slices of a reply's wait for the line. A reply that waits for a target
// which stopped reading gives up on a signal or once the target has been silent too long.
// The watcher writes the reply, so it reads nothing meanwhile: bytes the driver holds for it
// show that the target still talks.
bool ServeSession::KeepWriting() {
  if (closing_) return !Interrupted();
  if (const platform::DWORD waiting = port_.InputWaiting(); waiting != lastWaiting_) {
    lastWaiting_ = waiting;
    lastHeard_ = Clock::now();
  }
  abandoned_ = StopReason();
  if (abandoned_) session_.AbandonDownload();
  return !abandoned_;
}

bool ServeSession::Idle() const {
  // A station waits for its next board as long as it takes.
  if (request_.station && !UnderWay()) return false;
  return request_.idleTimeout && Clock::now() - lastHeard_ >= *request_.idleTimeout;
}

std::optional<ServeExit> ServeSession::StopReason() const {
  if (Interrupted()) return kServeInterrupted;
  if (Idle()) return kServeIdle;
  return std::nullopt;
}

std::optional<EndVerdict> ServeSession::JudgeEnd() const {
  if (!request_.judgeEnd) return std::nullopt;
  return request_.judgeEnd(session_.m_Download);
}

// With lock_ held, or while the watcher does not answer.
void ServeSession::Emit(PortEventKind kind, int result, const std::string& reason) {
  PortEvent event;
  event.kind = kind;
  event.port = request_.portIndex;
  event.device = chosen_.device;
  event.download = download_;
  event.bytesServed = session_.BytesSent();
  event.fileSize = request_.size;
  if (startedAt_) event.seconds = std::chrono::duration<double>(Clock::now() - *startedAt_).count();
  event.result = result;
  event.reason = reason;
  event.portFailed = portFailed_;
  event.at = std::chrono::system_clock::now();
  event.service = &session_.m_Download;
  out_.Event(event);
  if (request_.onEvent) request_.onEvent(event);
}

void ServeSession::NextDownload() {
  // A download that never began keeps its number: the board is still to come.
  if (download_ == 0 || UnderWay() || !session_.Downloading()) ++download_;
  session_.FinishDownload();
  session_.BeginDownload(request_.image, request_.size);
  startedAt_.reset();
  abandoned_.reset();
  lastHeard_ = Clock::now();
}

std::optional<ServeExit> ServeSession::OpenPort() {
  if (std::optional<ServeExit> failed = opener_.Open(port_, *this, chosen_, out_)) return failed;
  Emit(PortEventKind::kOpened);
  if (request_.verbose) out_.Note(LowLatencyNote(chosen_.device, port_.LowLatencyResult()));
  out_.Start();
  std::lock_guard guard(lock_);
  lastHeard_ = Clock::now();
  return std::nullopt;
}

// After a hang-up: waits for the device to come back (--wait) and opens it again.
bool ServeSession::Reopen(std::optional<ServeExit>& failed) {
  if (!opener_.Reopen(port_, *this, chosen_, out_, failed)) return false;
  std::lock_guard guard(lock_);
  lineLost_ = false;
  lastHeard_ = Clock::now();
  return true;
}

// Until when the wait may sleep: a signal only raises a flag, so it is looked for this often.
Clock::time_point ServeSession::NextLook() const {
  Clock::time_point next = Clock::now() + kInterruptLook;
  if (request_.idleTimeout && !(request_.station && !UnderWay())) {
    next = std::min(next, lastHeard_ + *request_.idleTimeout);
  }
  return next;
}

// With lock_ held: how the download stands, none while it goes on.
std::optional<int> ServeSession::Outcome(Guard& guard) {
  if (abandoned_) return *abandoned_;
  if (!session_.Downloading()) return kServeEnded;
  if (Interrupted()) return kServeInterrupted;
  if (lineLost_) {
    // The watcher has answered every byte before the line went; closing ends its watch.
    guard.unlock();
    session_.OnCommLineLost();
    guard.lock();
    return session_.Downloading() ? kServeHungUp : kServeEnded;
  }
  if (Idle()) return kServeIdle;
  return std::nullopt;
}

// Lets the watcher answer until the target's CMD_END, or until the line goes, the target stays
// silent too long or a signal asks to stop.
int ServeSession::AwaitEnd() {
  Guard guard(lock_);
  serving_ = true;
  Handle();  // what came while the watcher did not answer
  for (;;) {
    if (std::optional<int> outcome = Outcome(guard)) {
      serving_ = false;
      return *outcome;
    }
    changed_.wait_until(guard, NextLook());
  }
}

// The last replies reach the target before the port closes, as far as the line lets them
// within their deadline: closing discards what the driver still holds. Only a signal cuts
// this short.
void ServeSession::CloseAfterServing() {
  {
    std::lock_guard guard(lock_);
    serving_ = false;
    closing_ = true;
  }
  const bool drained = port_.DrainOutput();
  port_.Close(drained ? PendingOutput::kKeep : PendingOutput::kDiscard);
}

void ServeSession::EmitOpenFailure(int result) {
  const bool device = result == kServeDeviceFailed;
  const std::string reason = device
                                 ? OpenFailureText(chosen_.device, chosen_.settings,
                                                   port_.LastOpenFailure(), port_.LastOpenError())
                                 : FailureReason(result);
  portFailed_ = true;
  Emit(PortEventKind::kFailed, result, reason);
  portFailed_ = false;
}

int ServeSession::Run() {
  NextDownload();
  const int outcome = request_.station ? ServeBoards() : ServeOne();
  session_.FinishDownload();
  return outcome;
}

int ServeSession::ServeOne() {
  if (std::optional<ServeExit> failed = OpenPort()) {
    EmitOpenFailure(*failed);
    return *failed;
  }
  int outcome = AwaitEnd();
  std::optional<ServeExit> reopenFailed;
  while (outcome == kServeHungUp && Reopen(reopenFailed)) outcome = AwaitEnd();
  if (reopenFailed) outcome = *reopenFailed;
  std::optional<EndVerdict> verdict;
  if (outcome == kServeEnded) verdict = JudgeEnd();
  if (verdict) outcome = verdict->result;
  CloseAfterServing();
  out_.Update(session_.BytesSent());
  out_.Covered(session_.m_Download.Served().Covered());
  out_.Finish(outcome == kServeEnded);
  if (outcome == kServeEnded) {
    Emit(PortEventKind::kEnded);
  } else {
    Emit(PortEventKind::kFailed, outcome, verdict ? verdict->reason : FailureReason(outcome));
  }
  return outcome;
}

// Board after board: each target's end, failure or disappearance makes way for the next
// download, until a signal ends the station or the device cannot be opened any more. Between
// two AwaitEnd calls the watcher does not answer, so the state is this thread's.
int ServeSession::ServeBoards() {
  if (std::optional<ServeExit> failed = OpenPort()) {
    if (*failed == kServeInterrupted) return kServeEnded;  // no board was under way
    EmitOpenFailure(*failed);
    return *failed;
  }
  int worst = kServeEnded;
  for (;;) {
    const int outcome = AwaitEnd();
    // An end with no block served is no board: noise on the line can form an end request.
    const bool empty = outcome == kServeEnded && !UnderWay();
    std::optional<EndVerdict> verdict;
    if (outcome == kServeEnded && !empty) verdict = JudgeEnd();
    if (empty) {
      Emit(PortEventKind::kFailed, kServeEmpty,
           "the target ended the download without asking for a block");
    } else if (outcome == kServeEnded && !verdict) {
      Emit(PortEventKind::kEnded);
    } else if (outcome != kServeEnded && UnderWay()) {
      Emit(PortEventKind::kFailed, outcome, FailureReason(outcome));
      worst = MoreSerious(worst, outcome);
    } else if (verdict) {
      Emit(PortEventKind::kFailed, verdict->result, verdict->reason);
      worst = MoreSerious(worst, verdict->result);
    }
    if (outcome == kServeInterrupted) break;
    if (outcome == kServeHungUp) {
      std::optional<ServeExit> reopenFailed;
      if (!Reopen(reopenFailed)) {
        if (reopenFailed && *reopenFailed != kServeInterrupted) {
          EmitOpenFailure(*reopenFailed);
          worst = MoreSerious(worst, *reopenFailed);
        }
        break;
      }
      NextDownload();
      Emit(PortEventKind::kOpened);
      out_.Start();
      continue;
    }
    NextDownload();
    out_.Start();
  }
  CloseAfterServing();
  return worst;
}

}  // namespace

int ServeDownload(const ServeRequest& request, ServeOutput& output) {
  return ServeSession(request, output).Run();
}

std::optional<EndVerdict> RequireComplete(const DownloadService& service) {
  const ServedRanges& served = service.Served();
  if (served.Complete()) return std::nullopt;
  return EndVerdict{kServeIncomplete,
                    "the target ended the download with " + std::to_string(served.Covered()) +
                        " of " + std::to_string(served.FileSize()) + " bytes of the file served"};
}

}  // namespace vorn::tools
