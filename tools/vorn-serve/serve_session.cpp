// One port served from the command line.
#include "vorn-serve/serve_session.h"

#include "download/download_service.h"
#include "port/port_session.h"
#include "runtime/message_box.h"
#include "serial/serial_port.h"
#include "vorn-serve/serve_wait.h"

namespace vorn::tools {

namespace {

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

// The exit status of how a download served on the watcher ended.
int ExitOf(ServeEnd end) {
  switch (end) {
    case ServeEnd::kEnded:
      return kServeEnded;
    case ServeEnd::kHungUp:
      return kServeHungUp;
    case ServeEnd::kIdle:
      return kServeIdle;
    case ServeEnd::kInterrupted:
      return kServeInterrupted;
  }
  return kServeEnded;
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

// One served port's station and log: it opens the port (waiting for it with --wait), serves
// board after board through its PortSession, judges each end and tells the port's events.
// Requests are answered on the port's watcher thread, inside the session; this thread opens,
// awaits the end and closes.
class ServeSession final : public SessionListener {
 public:
  ServeSession(const ServeRequest& request, ServeOutput& out);
  int Run();

  // The watcher thread, inside a handling.
  void Progress(std::uint32_t bytesSent) override { out_.Update(bytesSent); }
  void Ended() override {}  // no window to close; the bytes are dropped
  // This thread, once the session has closed the lost port; Await says it.
  void Lost(const std::string&) override {}
  // The watcher thread, under the session's lock.
  void Started() override { Emit(PortEventKind::kStarted); }
  // The watcher thread (inside a handling, under the session's lock): the warning that the
  // box source of this port prints.
  void Failed(const Error& error) override { platform::AfxMessageBox(error.Text()); }
  // The watcher thread, under the session's lock (or this thread after an Await): a probe
  // after a held board's return is a new board, so the held one fails here with its own
  // figures and the new one starts anew.
  bool Probed() override;

 private:
  int ServeOne();
  int ServeBoards();
  Status OpenPort();
  Result<bool> Reopen();
  void NextDownload();
  // The target's end, or the failure a judge makes of it.
  std::optional<EndVerdict> JudgeEnd() const;
  void Emit(PortEventKind kind, int result = 0, const std::string& reason = "");
  // The port cannot be opened (or a signal ended the wait for it).
  void EmitOpenFailure(const Status& failed);

  const ServeRequest& request_;
  const ServePort& chosen_;
  ServeOutput& out_;
  platform::MessageBoxSource boxes_;  // the watcher started here speaks for this port too
  PortSession session_;
  ServePortOpener opener_;
  std::uint64_t download_ = 0;
  bool portFailed_ = false;
  // A held board's probes answered at its return; set between Awaits, cleared on the watcher
  // when a new board probes, which then sets heldFailed_.
  std::optional<std::uint32_t> heldProbes_;
  bool heldFailed_ = false;
};

ServeLimits LimitsOf(const ServeRequest& request) {
  ServeLimits limits;
  limits.interrupted = request.interrupted;
  limits.idleTimeout = request.idleTimeout;
  limits.idleOnlyUnderWay = request.station;
  limits.lowLatency = request.lowLatency;
  return limits;
}

ServeSession::ServeSession(const ServeRequest& request, ServeOutput& out)
    : request_(request),
      chosen_(request.port),
      out_(out),
      boxes_(&out),
      session_(platform::SystemSerialDriver(), platform::DefaultThreadStarter(), *this,
               LimitsOf(request)),
      opener_(request.wait || request.station, request.interrupted) {}

std::optional<EndVerdict> ServeSession::JudgeEnd() const {
  if (!request_.judgeEnd) return std::nullopt;
  return request_.judgeEnd(session_.Download());
}

// Under the session's lock, or while the watcher does not answer.
void ServeSession::Emit(PortEventKind kind, int result, const std::string& reason) {
  PortEvent event;
  event.kind = kind;
  event.port = request_.portIndex;
  event.device = chosen_.device;
  event.download = download_;
  event.bytesServed = session_.BytesSent();
  event.fileSize = request_.size;
  if (const auto& startedAt = session_.StartedAt()) {
    event.seconds = std::chrono::duration<double>(PortSession::Clock::now() - *startedAt).count();
  }
  event.result = result;
  event.reason = reason;
  event.portFailed = portFailed_;
  event.at = std::chrono::system_clock::now();
  event.service = &session_.Download();
  out_.Event(event);
  if (request_.onEvent) request_.onEvent(event);
}

bool ServeSession::Probed() {
  if (!heldProbes_ || session_.Download().m_State.m_Probes <= *heldProbes_) return false;
  heldProbes_.reset();
  Emit(PortEventKind::kFailed, kServeHungUp, FailureReason(kServeHungUp));
  heldFailed_ = true;
  ++download_;  // the new board's
  return true;
}

void ServeSession::NextDownload() {
  // A download that never began keeps its number: the board is still to come.
  if (download_ == 0 || session_.UnderWay() || !session_.Downloading()) ++download_;
  session_.Serve(request_.image, request_.size);
}

Status ServeSession::OpenPort() {
  if (Status opened = opener_.Open(session_, chosen_, out_); !opened) return opened;
  Emit(PortEventKind::kOpened);
  if (request_.verbose) {
    out_.Note(LowLatencyNote(chosen_.device, session_.Port().LowLatencyResult()));
  }
  out_.Start();
  return {};
}

// After a hang-up: waits for the device to come back (--wait) and opens it again.
Result<bool> ServeSession::Reopen() {
  return opener_.Reopen(session_, chosen_, out_);
}

void ServeSession::EmitOpenFailure(const Status& failed) {
  const int result = OpenExit(failed);
  const std::string reason =
      result == kServeDeviceFailed ? failed.Why().Text() : FailureReason(result);
  portFailed_ = true;
  Emit(PortEventKind::kFailed, result, reason);
  portFailed_ = false;
}

int ServeSession::Run() {
  NextDownload();
  const int outcome = request_.station ? ServeBoards() : ServeOne();
  session_.Stop();
  return outcome;
}

int ServeSession::ServeOne() {
  if (const Status opened = OpenPort(); !opened) {
    EmitOpenFailure(opened);
    return OpenExit(opened);
  }
  int outcome = ExitOf(session_.Await());
  while (outcome == kServeHungUp) {
    const Result<bool> reopened = Reopen();
    if (!reopened) outcome = OpenExit(reopened);
    if (!reopened || !reopened.Value()) break;
    outcome = ExitOf(session_.Await());
  }
  std::optional<EndVerdict> verdict;
  if (outcome == kServeEnded) verdict = JudgeEnd();
  if (verdict) outcome = verdict->result;
  session_.CloseAfterServing();
  out_.Update(session_.BytesSent());
  out_.Covered(session_.Download().Served().Covered());
  out_.Finish(outcome == kServeEnded);
  if (outcome == kServeEnded) {
    Emit(PortEventKind::kEnded);
  } else {
    Emit(PortEventKind::kFailed, outcome, verdict ? verdict->reason : FailureReason(outcome));
  }
  return outcome;
}

// Board after board: each target's end or failure makes way for the next download, until a
// signal ends the station or the device cannot be opened any more. A board whose device
// hangs up mid-download is held over the wait, as --wait holds it: when the device comes
// back the board asks for what it still needs and its download ends as one record. A target
// that probes after the return is a new board (the fixture was switched): the held board is
// then counted as failed as that probe is answered (Probed), and so is a held board when the
// station ends before it is back. Between two Awaits the watcher does not answer,
// so the state is this thread's.
int ServeSession::ServeBoards() {
  if (const Status opened = OpenPort(); !opened) {
    if (opened.What() == Failure::kInterrupted) return kServeEnded;  // no board was under way
    EmitOpenFailure(opened);
    return OpenExit(opened);
  }
  int worst = kServeEnded;
  for (;;) {
    const int outcome = ExitOf(session_.Await());
    Probed();  // here when the target's end came in the probe's batch (no split there)
    if (heldFailed_) worst = MoreSerious(worst, kServeHungUp);
    heldFailed_ = false;
    heldProbes_.reset();
    const bool held = outcome == kServeHungUp && session_.UnderWay();
    // An end with no block served is no board: noise on the line can form an end request.
    const bool empty = outcome == kServeEnded && !session_.UnderWay();
    std::optional<EndVerdict> verdict;
    if (outcome == kServeEnded && !empty) verdict = JudgeEnd();
    if (empty) {
      Emit(PortEventKind::kFailed, kServeEmpty,
           "the target ended the download without asking for a block");
    } else if (outcome == kServeEnded && !verdict) {
      Emit(PortEventKind::kEnded);
    } else if (outcome != kServeEnded && session_.UnderWay() && !held) {
      Emit(PortEventKind::kFailed, outcome, FailureReason(outcome));
      worst = MoreSerious(worst, outcome);
    } else if (verdict) {
      Emit(PortEventKind::kFailed, verdict->result, verdict->reason);
      worst = MoreSerious(worst, verdict->result);
    }
    if (outcome == kServeInterrupted) break;
    if (outcome == kServeHungUp) {
      const Result<bool> reopened = Reopen();
      if (!reopened || !reopened.Value()) {
        if (held) {
          Emit(PortEventKind::kFailed, outcome, FailureReason(outcome));
          worst = MoreSerious(worst, outcome);
        }
        if (!reopened && reopened.What() != Failure::kInterrupted) {
          EmitOpenFailure(reopened);
          worst = MoreSerious(worst, OpenExit(reopened));
        }
        break;
      }
      if (held) {
        heldProbes_ = session_.Download().m_State.m_Probes;
      } else {
        NextDownload();
      }
      Emit(PortEventKind::kOpened);
      if (!held) out_.Start();
      continue;
    }
    NextDownload();
    out_.Start();
  }
  session_.CloseAfterServing();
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
