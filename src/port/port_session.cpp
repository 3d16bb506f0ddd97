// The port's engine: opening and closing, the download served, the lost line, and the serving
// on the watcher that vorn-serve uses.

#include "port/port_session.h"

#include <algorithm>

#include "messages.h"
#include "runtime/message_box.h"

namespace vorn {

namespace {

using namespace std::chrono_literals;

// A signal handler can only raise a flag; the wait for the end looks at it this often.
constexpr auto kInterruptLook = 100ms;

}  // namespace

void PostingListener::BytesArrived(std::uint16_t portNumber) {
  platform::PostMessage(g_hMainWnd, WM_COMM_RXCHAR, portNumber, 0);
}

void PostingListener::LineLost(std::uint16_t portNumber) {
  platform::PostMessage(g_hMainWnd, WM_COMM_LINE_LOST, portNumber, 0);
}

void PostingListener::Progress(std::uint32_t bytesSent) {
  platform::PostMessage(g_hDownloadWnd, WM_DOWNLOAD_PROGRESS, bytesSent, 0);
}

void PostingListener::Over() {
  platform::PostMessage(g_hDownloadWnd, WM_DOWNLOAD_CLOSE, 0, 0);
}

void PostingListener::Lost(const std::string& portName) {
  if (m_Lost) m_Lost(portName);
}

void PostingListener::Failed(const Error& error) {
  platform::AfxMessageBox(error.Text());
}

PortSession::PortSession(platform::SerialDriver& driver, platform::ThreadStarter& starter,
                         SessionListener& listener, PortListener& notices)
    : PortSession(driver, starter, listener, &notices, ServeLimits{}) {}

PortSession::PortSession(platform::SerialDriver& driver, platform::ThreadStarter& starter,
                         SessionListener& listener, const ServeLimits& limits)
    : PortSession(driver, starter, listener, nullptr, limits) {
  m_Port.AskLowLatency(limits.lowLatency);
}

PortSession::PortSession(platform::SerialDriver& driver, platform::ThreadStarter& starter,
                         SessionListener& listener, PortListener* notices,
                         const ServeLimits& limits)
    : m_Port(driver, starter),
      m_Download(
          m_Port.m_QueueRead,
          [this](const std::uint8_t* data, platform::DWORD count) {
            return m_Port.Write(data, count);
          },
          *this),
      m_Listener(listener),
      m_Notices(notices),
      m_Limits(limits) {
  m_Port.SetWaitHook([this] { return KeepWriting(); });
}

// The watcher must end before the members it uses go.
PortSession::~PortSession() {
  m_Port.Close();
}

Status PortSession::Open(const std::string& portName, std::uint16_t portNumber,
                         const PortSettings& settings) {
  if (!OnWatcher()) return m_Port.Open(portName, portNumber, settings, *m_Notices);
  {
    // No watcher runs yet: a loss it tells from now on is this opening's.
    std::lock_guard guard(m_Lock);
    m_LineLost = false;
  }
  Status opened = m_Port.Open(portName, portNumber, settings, *this);
  if (!opened) return opened;
  std::lock_guard guard(m_Lock);
  m_LastHeard = Clock::now();
  return opened;
}

void PortSession::Close(PendingOutput output) {
  m_Port.Close(output);
}

void PortSession::Serve(std::shared_ptr<const std::uint8_t[]> image, std::uint32_t size,
                        platform::KeepWaiting keepWriting) {
  // On the watcher this comes between two Awaits, while the watcher does not answer.
  std::lock_guard guard(m_Lock);
  m_Download.FinishDownload();
  m_Download.BeginDownload(std::move(image), size);
  m_KeepWriting = std::move(keepWriting);
  m_StartedAt.reset();
  m_Stopped.reset();
  m_LastHeard = Clock::now();
}

void PortSession::Stop() {
  std::lock_guard guard(m_Lock);
  m_KeepWriting = nullptr;
  m_Download.FinishDownload();
}

void PortSession::OnCommRxChar() {
  m_Download.OnCommRxChar(0, 0);
}

void PortSession::OnCommLineLost() {
  m_Download.OnCommLineLost();
}

// Told by the request handling's guard once no handling is under way.
void PortSession::LineLostDue() {
  if (!m_Port.IsOpen()) return;
  m_Download.OnCommRxChar(0, 0);
  if (!m_Port.IsOpen()) return;
  // On the watcher this runs under m_Lock, and closing waits for the watcher, which may want
  // the lock: Await closes once it has let go of it.
  if (OnWatcher()) {
    m_CloseDue = true;
  } else {
    CloseLost();
  }
}

void PortSession::CloseLost() {
  const std::string portName = m_Port.PortName();
  m_Port.Close();  // the next open makes the device anew
  m_Listener.Lost(portName);
}

// Asked between the slices of a reply's wait for the line, on the thread that writes it.
// Posted: the download's own rule, whose false abandons the reply. On the watcher, with m_Lock
// held: a reply that waits for a target which stopped reading gives up on a signal or once the
// target has been silent too long. The watcher writes the reply, so it reads nothing meanwhile:
// bytes the driver holds for it show that the target still talks.
bool PortSession::KeepWriting() {
  if (!OnWatcher()) {
    if (!m_KeepWriting || m_KeepWriting()) return true;
    m_Download.AbandonDownload();
    return false;
  }
  if (m_Closing) return !Interrupted();
  if (const platform::DWORD waiting = m_Port.InputWaiting(); waiting != m_LastWaiting) {
    m_LastWaiting = waiting;
    m_LastHeard = Clock::now();
  }
  m_Stopped = StopReason();
  if (m_Stopped) m_Download.AbandonDownload();
  return !m_Stopped;
}

void PortSession::BytesArrived(std::uint16_t) {
  std::lock_guard guard(m_Lock);
  m_LastHeard = Clock::now();
  if (m_Serving) Handle();
}

void PortSession::LineLost(std::uint16_t) {
  std::lock_guard guard(m_Lock);
  m_LineLost = true;
  m_Changed.notify_all();
}

// With m_Lock held, on the watcher or, for what came while the watcher did not answer, on the
// owning thread.
void PortSession::Handle() {
  const std::uint32_t probes = m_Download.m_State.m_Probes;
  m_Download.OnCommRxChar(0, 0);
  if (m_Download.m_State.m_Probes > probes && Downloading() && m_Listener.Probed()) Restart();
  if (!m_StartedAt && BytesSent() > 0) {
    m_StartedAt = m_LastHeard;
    m_Listener.Started();
  }
  if (!Downloading() || m_Stopped) {
    m_Serving = false;  // later bytes wait in the queue for the next download, if any
    m_Changed.notify_all();
  }
}

// A new board probed: its download starts from nothing, with the probe it was answered counted.
// The target waits for that answer before it asks for a block, so nothing of its is lost.
void PortSession::Restart() {
  std::shared_ptr<const std::uint8_t[]> image = m_Download.m_State.m_FileImage;
  const std::uint32_t size = m_Download.m_State.m_FileSize;
  m_Download.FinishDownload();
  m_Download.BeginDownload(std::move(image), size);
  m_Download.m_State.m_Probes = 1;
  m_StartedAt.reset();
}

bool PortSession::Idle() const {
  if (m_Limits.idleOnlyUnderWay && !UnderWay()) return false;
  return m_Limits.idleTimeout && Clock::now() - m_LastHeard >= *m_Limits.idleTimeout;
}

std::optional<ServeEnd> PortSession::StopReason() const {
  if (Interrupted()) return ServeEnd::kInterrupted;
  if (Idle()) return ServeEnd::kIdle;
  return std::nullopt;
}

// Until when the wait may sleep: a signal only raises a flag, so it is looked for this often.
PortSession::Clock::time_point PortSession::NextLook() const {
  Clock::time_point next = Clock::now() + kInterruptLook;
  if (m_Limits.idleTimeout && !(m_Limits.idleOnlyUnderWay && !UnderWay())) {
    next = std::min(next, m_LastHeard + *m_Limits.idleTimeout);
  }
  return next;
}

// With m_Lock held: how the download stands, none while it goes on.
std::optional<ServeEnd> PortSession::Outcome(Guard& guard) {
  if (m_Stopped) return *m_Stopped;
  if (!Downloading()) return ServeEnd::kEnded;
  if (Interrupted()) return ServeEnd::kInterrupted;
  if (m_LineLost) {
    // The watcher has announced every byte before the loss; they are answered here, under the
    // lock, and from now on the watcher leaves the download alone, so the port closes outside
    // the lock while the watcher may still take it.
    m_Serving = false;
    OnCommLineLost();
    if (m_CloseDue) {
      m_CloseDue = false;
      guard.unlock();
      CloseLost();
      guard.lock();
    }
    return Downloading() ? ServeEnd::kHungUp : ServeEnd::kEnded;
  }
  if (Idle()) return ServeEnd::kIdle;
  return std::nullopt;
}

ServeEnd PortSession::Await() {
  Guard guard(m_Lock);
  m_Serving = true;
  Handle();  // what came while the watcher did not answer
  for (;;) {
    if (std::optional<ServeEnd> end = Outcome(guard)) {
      m_Serving = false;
      return *end;
    }
    m_Changed.wait_until(guard, NextLook());
  }
}

// Closing discards what the driver still holds, so the replies drain first.
void PortSession::CloseAfterServing() {
  {
    std::lock_guard guard(m_Lock);
    m_Serving = false;
    m_Closing = true;
  }
  const bool drained = m_Port.DrainOutput();
  m_Port.Close(drained ? PendingOutput::kKeep : PendingOutput::kDiscard);
}

}  // namespace vorn
