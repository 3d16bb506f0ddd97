#include "vorn-serve/serve_session.h"

#include "download/download_service.h"
#include "messages.h"
#include "platform/message_box.h"
#include "serial/open_failure_text.h"
#include "serial/serial_port.h"
#include "vorn-serve/serve_wait.h"

namespace vorn::tools {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// How often the loop looks up from its wait to check for a hang-up, the idle time and an
// interruption; none of them posts a message of its own.
constexpr auto kCheckInterval = 100ms;
// Bytes that came just before a hang-up are still handled: the end may be among them.
constexpr auto kHangUpGrace = 200ms;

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

class PortSession {
 public:
  PortSession(const ServeRequest& request, ServeOutput& out);
  int Run();

 private:
  int ServeOne();
  int ServeBoards();
  std::optional<ServeExit> OpenPort();
  void InstallWaitHook();
  int AwaitEnd();
  void OnReceived(platform::WPARAM w, platform::LPARAM l);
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
  platform::MessageBoxSource boxes_;
  platform::MessageLoop loop_;
  CSerialPort port_;
  DownloadService service_{port_};
  platform::LoopWindow mainWindow_;
  platform::LoopWindow downloadWindow_;
  ServePortOpener opener_;
  Clock::time_point lastHeard_ = Clock::now();
  std::optional<ServeExit> abandoned_;  // why a reply's wait gave up
  std::int32_t queued_ = 0;
  std::uint64_t download_ = 0;
  std::optional<Clock::time_point> startedAt_;  // the first block of this download
  bool portFailed_ = false;
};

PortSession::PortSession(const ServeRequest& request, ServeOutput& out)
    : request_(request),
      chosen_(request.port),
      out_(out),
      boxes_(&out),
      loop_(request.claim),
      mainWindow_(loop_,
                  [this](platform::UINT m, platform::WPARAM w, platform::LPARAM l) {
                    if (m == WM_COMM_RXCHAR) OnReceived(w, l);
                  }),
      downloadWindow_(loop_,
                      [this](platform::UINT m, platform::WPARAM w, platform::LPARAM) {
                        if (m == WM_DOWNLOAD_PROGRESS) out_.Update(w);
                      }),
      opener_(request.wait || request.station, request.interrupted) {
  // The watcher answers a request itself while this thread waits: one wake-up per request
  // instead of two. The handlers neither close the port nor wait for its watcher.
  loop_.SetDelivery(platform::Delivery::kAtOnceWhenIdle);
  port_.SetNotifyWindow(mainWindow_.Handle());
  service_.SetProgressWindow(downloadWindow_.Handle());
  port_.AskLowLatency(request.lowLatency);
}

void PortSession::OnReceived(platform::WPARAM w, platform::LPARAM l) {
  const Clock::time_point heard = Clock::now();
  lastHeard_ = heard;
  service_.OnCommRxChar(w, l);
  if (!startedAt_ && service_.m_State.m_BytesSent > 0) {
    startedAt_ = heard;
    Emit(PortEventKind::kStarted);
  }
}

bool PortSession::Idle() const {
  // A station waits for its next board as long as it takes.
  if (request_.station && !UnderWay()) return false;
  return request_.idleTimeout && Clock::now() - lastHeard_ >= *request_.idleTimeout;
}

std::optional<ServeExit> PortSession::StopReason() const {
  if (Interrupted()) return kServeInterrupted;
  if (Idle()) return kServeIdle;
  return std::nullopt;
}

std::optional<EndVerdict> PortSession::JudgeEnd() const {
  if (!request_.judgeEnd) return std::nullopt;
  return request_.judgeEnd(service_);
}

void PortSession::Emit(PortEventKind kind, int result, const std::string& reason) {
  PortEvent event;
  event.kind = kind;
  event.port = request_.portIndex;
  event.device = chosen_.device;
  event.download = download_;
  event.bytesServed = service_.m_State.m_BytesSent;
  event.fileSize = request_.size;
  if (startedAt_) event.seconds = std::chrono::duration<double>(Clock::now() - *startedAt_).count();
  event.result = result;
  event.reason = reason;
  event.portFailed = portFailed_;
  event.at = std::chrono::system_clock::now();
  event.service = &service_;
  out_.Event(event);
  if (request_.onEvent) request_.onEvent(event);
}

void PortSession::NextDownload() {
  // A download that never began keeps its number: the board is still to come.
  if (download_ == 0 || UnderWay() || service_.m_State.m_Downloading != 1) ++download_;
  service_.FinishDownload();
  service_.BeginDownload(request_.image, request_.size);
  startedAt_.reset();
  abandoned_.reset();
  lastHeard_ = Clock::now();
}

std::optional<ServeExit> PortSession::OpenPort() {
  if (std::optional<ServeExit> failed = opener_.Open(port_, chosen_, out_)) return failed;
  Emit(PortEventKind::kOpened);
  if (request_.verbose) out_.Note(LowLatencyNote(chosen_.device, port_.LowLatencyResult()));
  out_.Start();
  lastHeard_ = Clock::now();
  return std::nullopt;
}

// A reply that waits for a target which stopped reading gives up on a signal or once the
// target has been silent too long, as the wait for requests does.
void PortSession::InstallWaitHook() {
  port_.SetWaitHook([this] {
    if (std::int32_t now = port_.m_QueueRead.GetCount(); now != queued_) {
      queued_ = now;  // the target talks, even if it does not read
      lastHeard_ = Clock::now();
    }
    abandoned_ = StopReason();
    if (abandoned_) service_.AbandonDownload();
    return !abandoned_;
  });
}

// Runs the loop until the target's CMD_END, or until the line hangs up, the target stays
// silent too long or a signal asks to stop.
int PortSession::AwaitEnd() {
  auto ended = [this] { return service_.m_State.m_Downloading != 1; };
  for (;;) {
    loop_.RunUntil([&] { return ended() || Interrupted(); }, kCheckInterval);
    if (abandoned_) return *abandoned_;
    if (ended()) return kServeEnded;
    if (Interrupted()) return kServeInterrupted;
    if (port_.LineHungUp() && !loop_.RunUntil(ended, kHangUpGrace)) return kServeHungUp;
    if (Idle()) return kServeIdle;
  }
}

// The last replies reach the target before the port closes, as far as the line lets them
// within their deadline: closing discards what the driver still holds. Only a signal cuts
// this short.
void PortSession::CloseAfterServing() {
  port_.SetWaitHook([this] { return !Interrupted(); });
  const bool drained = port_.DrainOutput();
  port_.Close(drained ? PendingOutput::kKeep : PendingOutput::kDiscard);
  port_.SetWaitHook(nullptr);
}

void PortSession::EmitOpenFailure(int result) {
  const bool device = result == kServeDeviceFailed;
  const std::string reason = device
                                 ? OpenFailureText(chosen_.device, chosen_.settings,
                                                   port_.LastOpenFailure(), port_.LastOpenError())
                                 : FailureReason(result);
  portFailed_ = true;
  Emit(PortEventKind::kFailed, result, reason);
  portFailed_ = false;
}

int PortSession::Run() {
  NextDownload();
  const int outcome = request_.station ? ServeBoards() : ServeOne();
  service_.FinishDownload();
  return outcome;
}

int PortSession::ServeOne() {
  if (std::optional<ServeExit> failed = OpenPort()) {
    EmitOpenFailure(*failed);
    return *failed;
  }
  InstallWaitHook();
  int outcome = AwaitEnd();
  std::optional<ServeExit> reopenFailed;
  while (outcome == kServeHungUp && opener_.Reopen(port_, chosen_, out_, reopenFailed)) {
    lastHeard_ = Clock::now();
    outcome = AwaitEnd();
  }
  if (reopenFailed) outcome = *reopenFailed;
  std::optional<EndVerdict> verdict;
  if (outcome == kServeEnded) verdict = JudgeEnd();
  if (verdict) outcome = verdict->result;
  CloseAfterServing();
  out_.Update(service_.m_State.m_BytesSent);
  out_.Covered(service_.Served().Covered());
  out_.Finish(outcome == kServeEnded);
  if (outcome == kServeEnded) {
    Emit(PortEventKind::kEnded);
  } else {
    Emit(PortEventKind::kFailed, outcome, verdict ? verdict->reason : FailureReason(outcome));
  }
  return outcome;
}

// Board after board: each target's end, failure or disappearance makes way for the next
// download, until a signal ends the station or the device cannot be opened any more.
int PortSession::ServeBoards() {
  if (std::optional<ServeExit> failed = OpenPort()) {
    if (*failed == kServeInterrupted) return kServeEnded;  // no board was under way
    EmitOpenFailure(*failed);
    return *failed;
  }
  InstallWaitHook();
  int worst = kServeEnded;
  for (;;) {
    const int outcome = AwaitEnd();
    std::optional<EndVerdict> verdict;
    if (outcome == kServeEnded) verdict = JudgeEnd();
    if (outcome == kServeEnded && !verdict) {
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
      if (!opener_.Reopen(port_, chosen_, out_, reopenFailed)) {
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
  return PortSession(request, output).Run();
}

}  // namespace vorn::tools
