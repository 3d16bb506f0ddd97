#include "vorn-serve/serve_session.h"

#include "download/download_service.h"
#include "messages.h"
#include "platform/message_box.h"
#include "platform/message_loop.h"
#include "serial/open_failure_text.h"
#include "serial/serial_port.h"
#include "vorn-serve/download_end.h"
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

// Window handles and the box are process-wide; they are set for the session and cleared
// after it, so that nothing posts to its windows once they are gone.
class SessionWiring {
 public:
  SessionWiring(platform::LoopWindow& main, platform::LoopWindow& download, ServeReport& report) {
    g_hMainWnd = main.Handle();
    g_hDownloadWnd = download.Handle();
    // A box would stop a server no one watches: the text is a warning and serving goes on.
    platform::SetMessageBoxShower([&report](const std::string& text) { report.Warn(text); });
  }
  ~SessionWiring() {
    platform::SetMessageBoxShower(nullptr);
    g_hDownloadWnd = platform::kNoWindow;
    g_hMainWnd = platform::kNoWindow;
  }
  SessionWiring(const SessionWiring&) = delete;
  SessionWiring& operator=(const SessionWiring&) = delete;
};

// Why serving stops before the target's end: a signal, or the target silent too long.
class StopCheck {
 public:
  StopCheck(const ServeRequest& request, const Clock::time_point& lastHeard)
      : request_(request), lastHeard_(lastHeard) {}

  bool Interrupted() const { return request_.interrupted && request_.interrupted->load(); }
  bool Idle() const {
    return request_.idleTimeout && Clock::now() - lastHeard_ >= *request_.idleTimeout;
  }
  std::optional<ServeExit> Reason() const {
    if (Interrupted()) return kServeInterrupted;
    if (Idle()) return kServeIdle;
    return std::nullopt;
  }

 private:
  const ServeRequest& request_;
  const Clock::time_point& lastHeard_;
};

// Runs the loop until the target's CMD_END, or until the line hangs up, the target stays
// silent too long or a signal asks to stop; abandoned holds why a reply's wait gave up.
int AwaitEnd(platform::MessageLoop& loop, CSerialPort& port, DownloadService& service,
             const StopCheck& stop, const std::optional<ServeExit>& abandoned) {
  auto ended = [&] { return service.m_State.m_Downloading != 1; };
  for (;;) {
    loop.RunUntil([&] { return ended() || stop.Interrupted(); }, kCheckInterval);
    if (abandoned) return *abandoned;
    if (ended()) return kServeEnded;
    if (stop.Interrupted()) return kServeInterrupted;
    if (port.LineHungUp() && !loop.RunUntil(ended, kHangUpGrace)) return kServeHungUp;
    if (stop.Idle()) return kServeIdle;
  }
}

// The last replies reach the target before the port closes, as far as the line lets them
// within their deadline: closing discards what the driver still holds. Only a signal cuts
// this short.
void CloseAfterServing(CSerialPort& port, const StopCheck& stop) {
  port.SetWaitHook([&stop] { return !stop.Interrupted(); });
  const bool drained = port.DrainOutput();
  port.Close(drained ? PendingOutput::kKeep : PendingOutput::kDiscard);
  port.SetWaitHook(nullptr);
}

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

void ReportEnd(const DownloadEnd& end, const ServePort& chosen, ServeReport& report) {
  if (end.exit == kServeHungUp) report.Error(chosen.device + " hung up before the end");
  if (end.exit == kServeIdle) report.Error("the target has been silent too long; giving up");
  if (end.exit == kServeInterrupted) report.Error("interrupted");
  if (end.exit == kServeIncomplete) report.Error(*end.reason);
}

// The end as the log tells it: a device that failed says why, on one line.
DownloadEnd JudgeEnd(int outcome, const ServeRequest& request, const CSerialPort& port,
                     const DownloadService& service) {
  DownloadEnd end = JudgeDownloadEnd(outcome, request.requireComplete, service.Served());
  if (end.exit == kServeDeviceFailed) {
    std::string why = OpenFailureText(request.port.device, request.port.settings,
                                      port.LastOpenFailure(), port.LastOpenError());
    end.reason = why.substr(0, why.find('\n'));
  }
  return end;
}

}  // namespace

int ServeDownload(ServeRequest request, ServeReport& report) {
  platform::MessageLoop loop;
  CSerialPort port;
  DownloadService service(port);
  Clock::time_point lastHeard = Clock::now();
  PortLog log(request.log, request.loggedFile, request.port.device,
              [&report](const std::string& text) { report.Warn(text); });
  bool started = false;  // the target has been heard: the download is under way
  platform::LoopWindow mainWindow(loop,
                                  [&](platform::UINT m, platform::WPARAM w, platform::LPARAM l) {
                                    if (m != WM_COMM_RXCHAR) return;
                                    lastHeard = Clock::now();
                                    if (!started) log.Started();
                                    started = true;
                                    service.OnCommRxChar(w, l);
                                  });
  platform::LoopWindow downloadWindow(loop,
                                      [&](platform::UINT m, platform::WPARAM w, platform::LPARAM) {
                                        if (m == WM_DOWNLOAD_PROGRESS) report.Update(w);
                                      });
  SessionWiring wiring(mainWindow, downloadWindow, report);

  service.BeginDownload(std::move(request.image.bytes), request.image.size);
  const ServePort& chosen = request.port;
  port.AskLowLatency(request.lowLatency);
  ServePortOpener opener(request.wait, request.interrupted);
  if (std::optional<ServeExit> failed = opener.Open(port, chosen, report)) {
    DownloadEnd end = JudgeEnd(*failed, request, port, service);
    ReportEnd(end, chosen, report);
    log.Failed(end.result, end.reason.value_or(""));
    service.FinishDownload();
    return *failed;
  }
  log.Opened();
  if (request.verbose) report.Note(LowLatencyNote(chosen.device, port.LowLatencyResult()));
  report.Start();
  lastHeard = Clock::now();

  // A reply that waits for a target which stopped reading gives up on a signal or once the
  // target has been silent too long, as the wait for requests does.
  StopCheck stop(request, lastHeard);
  std::optional<ServeExit> abandoned;
  std::int32_t queued = 0;
  port.SetWaitHook([&] {
    if (std::int32_t now = port.m_QueueRead.GetCount(); now != queued) {
      queued = now;  // the target talks, even if it does not read
      lastHeard = Clock::now();
    }
    abandoned = stop.Reason();
    if (abandoned) service.AbandonDownload();
    return !abandoned;
  });

  int outcome = AwaitEnd(loop, port, service, stop, abandoned);
  std::optional<ServeExit> reopenFailed;
  while (outcome == kServeHungUp && opener.Reopen(port, chosen, report, reopenFailed)) {
    log.Opened();
    lastHeard = Clock::now();
    outcome = AwaitEnd(loop, port, service, stop, abandoned);
  }
  if (reopenFailed) outcome = *reopenFailed;
  CloseAfterServing(port, stop);
  report.Update(service.m_State.m_BytesSent);
  report.Finish(outcome == kServeEnded);
  const DownloadEnd end = JudgeEnd(outcome, request, port, service);
  ReportEnd(end, chosen, report);
  if (started) {
    log.Ended(end.result, service.m_State.m_BytesSent, service.Served(), end.reason);
  } else {
    log.Failed(end.result, end.reason.value_or(""));
  }
  service.FinishDownload();
  return end.exit;
}

}  // namespace vorn::tools
