#include "serve/serve_session.h"

#include "download/download_service.h"
#include "messages.h"
#include "platform/message_box.h"
#include "platform/message_loop.h"
#include "serial/open_failure_text.h"
#include "serial/serial_port.h"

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
  SessionWiring(platform::LoopWindow& main, platform::LoopWindow& download,
                ProgressLine& progress) {
    g_hMainWnd = main.Handle();
    g_hDownloadWnd = download.Handle();
    // A box would stop a server no one watches: the text is a warning and serving goes on.
    platform::SetMessageBoxShower([&progress](const std::string& text) { progress.Warn(text); });
  }
  ~SessionWiring() {
    platform::SetMessageBoxShower(nullptr);
    g_hDownloadWnd = platform::kNoWindow;
    g_hMainWnd = platform::kNoWindow;
  }
  SessionWiring(const SessionWiring&) = delete;
  SessionWiring& operator=(const SessionWiring&) = delete;
};

// Runs the loop until the target's CMD_END, or until the line hangs up, the target stays
// silent too long or a signal asks to stop.
int AwaitEnd(platform::MessageLoop& loop, CSerialPort& port, DownloadService& service,
             const ServeRequest& request, const Clock::time_point& lastHeard) {
  auto ended = [&] { return service.m_State.m_Downloading != 1; };
  auto interrupted = [&] { return request.interrupted && request.interrupted->load(); };
  while (!loop.RunUntil([&] { return ended() || interrupted(); }, kCheckInterval)) {
    if (port.LineHungUp() && !loop.RunUntil(ended, kHangUpGrace)) return kServeHungUp;
    if (request.idleTimeout && Clock::now() - lastHeard >= *request.idleTimeout) {
      return kServeIdle;
    }
  }
  return ended() ? kServeEnded : kServeInterrupted;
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

void ReportEnd(int outcome, const ServeLine& line, ProgressLine& progress) {
  if (outcome == kServeHungUp) progress.Error(line.device + " hung up before the end");
  if (outcome == kServeIdle) progress.Error("the target has been silent too long; giving up");
  if (outcome == kServeInterrupted) progress.Error("interrupted");
}

}  // namespace

int ServeDownload(ServeRequest request, ProgressLine& progress) {
  platform::MessageLoop loop;
  CSerialPort port;
  DownloadService service(port.m_QueueRead, [&port](const std::uint8_t* data, platform::DWORD n) {
    return port.Write(data, n);
  });
  Clock::time_point lastHeard = Clock::now();
  platform::LoopWindow mainWindow(loop,
                                  [&](platform::UINT m, platform::WPARAM w, platform::LPARAM l) {
                                    if (m != WM_COMM_RXCHAR) return;
                                    lastHeard = Clock::now();
                                    service.OnCommRxChar(w, l);
                                  });
  platform::LoopWindow downloadWindow(loop,
                                      [&](platform::UINT m, platform::WPARAM w, platform::LPARAM) {
                                        if (m == WM_DOWNLOAD_PROGRESS) progress.Update(w);
                                      });
  SessionWiring wiring(mainWindow, downloadWindow, progress);

  service.BeginDownload(std::move(request.image.bytes), request.image.size);
  const ServeLine& line = request.line;
  const PortSettings& s = line.settings;
  port.AskLowLatency(request.lowLatency);
  if (!port.Open(line.device, static_cast<platform::DWORD>(s.m_BaudRate), line.portNumber,
                 s.m_DataBitsText, s.m_ParityText, s.m_StopBitsText, s.m_FlowControl)) {
    progress.Error(OpenFailureText(line.device, s, port.LastOpenFailure(), port.LastOpenError()));
    service.FinishDownload();
    return kServeDeviceFailed;
  }
  if (request.verbose) progress.Note(LowLatencyNote(line.device, port.LowLatencyResult()));
  progress.Start();
  lastHeard = Clock::now();

  const int outcome = AwaitEnd(loop, port, service, request, lastHeard);
  port.Close();
  progress.Update(service.m_State.m_BytesSent);
  progress.Finish(outcome == kServeEnded);
  ReportEnd(outcome, line, progress);
  service.FinishDownload();
  return outcome;
}

}  // namespace vorn::tools
