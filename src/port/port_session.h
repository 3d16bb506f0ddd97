#pragma once
// The one engine of a port: the serial port, the request handling over its receive queue, and
// what happens when its line goes. Its face is Open, Serve (begin a download), Stop, Close and
// a SessionListener. It answers in one of two ways, chosen when it is made:
// - posted (the application): the watcher's news go to a PortListener that posts them to the
//   main window, which hands each back (OnCommRxChar, OnCommLineLost) on the user-interface
//   thread; everything here then runs on that thread.
// - on the watcher (vorn-serve): while a download is awaited (Await) the watcher answers each
//   batch as it arrives, under the session's lock; the thread that owns the session opens,
//   serves, awaits the end and closes.
// Either way one thread at a time is inside the request handling.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "download/download_service.h"
#include "serial/serial_port.h"
#include "settings/port_settings.h"

namespace vorn {

// What a session tells its owner.
class SessionListener {
 public:
  // The answering thread, inside a handling: a block reply went out whole; bytesSent is the
  // file bytes sent so far.
  virtual void Progress(std::uint32_t bytesSent) = 0;
  // The answering thread: bytes came while no download is served; whatever shows the
  // download should close.
  virtual void Ended() = 0;
  // The thread that handed over the loss: the line went and the port has been closed;
  // portName as it was opened.
  virtual void Lost(const std::string& portName) = 0;
  // On the watcher, under the session's lock: the first file bytes of this download have
  // been served (after the batch that served them).
  virtual void Started() {}
  // What the port and the request handling could not serve, for the owner to show (its text
  // as the box says it): on the watcher for its own failures, else on the answering thread
  // inside a handling, which goes on when this returns (PortListener::Failed,
  // DownloadListener::Failed).
  virtual void Failed(const Error& error) = 0;
  // With the session's lock held (in vorn-serve on the watcher thread): a handling answered
  // a probe and the download goes on. True makes that probe the first of a new download of
  // the same image, begun at once; the application keeps its download (false).
  virtual bool Probed() { return false; }

 protected:
  ~SessionListener() = default;
};

// Tells the windows by posted messages: WM_COMM_RXCHAR and WM_COMM_LINE_LOST to g_hMainWnd,
// WM_DOWNLOAD_PROGRESS and WM_DOWNLOAD_CLOSE to g_hDownloadWnd. Any thread. As a session's
// listener it hands a lost port to lost, on the user-interface thread that handled the loss.
class PostingListener final : public PortListener, public DownloadListener, public SessionListener {
 public:
  using LostHandler = std::function<void(const std::string& portName)>;
  PostingListener() = default;
  explicit PostingListener(LostHandler lost) : m_Lost(std::move(lost)) {}

  void BytesArrived(std::uint16_t portNumber) override;
  void LineLost(std::uint16_t portNumber) override;
  void Progress(std::uint32_t bytesSent) override;
  void Over() override;
  void Ended() override { Over(); }
  void Lost(const std::string& portName) override;
  // The application's modal box, on the calling thread (the watcher's, or the user
  // interface's inside a handling).
  void Failed(std::uint16_t, const Error& error) override { Failed(error); }
  void Failed(const Error& error) override;

 private:
  LostHandler m_Lost;
};

// How a download served on the watcher ended (Await).
enum class ServeEnd { kEnded, kHungUp, kIdle, kInterrupted };

// When serving on the watcher gives up before the target's end.
struct ServeLimits {
  const std::atomic<bool>* interrupted = nullptr;  // raised by a signal handler
  std::optional<std::chrono::milliseconds> idleTimeout;
  // The idle time-out counts only while a download is under way (a station waits for its
  // next board as long as it takes).
  bool idleOnlyUnderWay = false;
  bool lowLatency = true;  // asked of the driver at open
};

class PortSession final : private PortListener, private DownloadListener {
 public:
  using Clock = std::chrono::steady_clock;

  // Posted: the watcher's news go to notices; the owner hands them back on its thread.
  PortSession(platform::SerialDriver& driver, platform::ThreadStarter& starter,
              SessionListener& listener, PortListener& notices);
  // On the watcher, within limits.
  PortSession(platform::SerialDriver& driver, platform::ThreadStarter& starter,
              SessionListener& listener, const ServeLimits& limits);
  PortSession(const PortSession&) = delete;
  PortSession& operator=(const PortSession&) = delete;
  ~PortSession();

  // Opens the port by name with the settings; a failure (CSerialPort::Open) leaves it closed.
  Status Open(const std::string& portName, std::uint16_t portNumber, const PortSettings& settings);
  // Closes the port (CSerialPort::Close); the download, if any, stays.
  void Close(PendingOutput output = PendingOutput::kDiscard);
  // Begins a download of image; one before it is finished first. Posted: keepWriting is asked
  // between the slices of a reply's wait (the windows are served there); false abandons the
  // reply and the download. On the watcher the session's limits decide that.
  void Serve(std::shared_ptr<const std::uint8_t[]> image, std::uint32_t size,
             platform::KeepWaiting keepWriting = nullptr);
  // The download is over: its image released, m_BytesSent and m_Downloading 0.
  void Stop();

  // Posted, on the owner's thread. Handles what the queue holds; inside a box of an earlier
  // handling it only marks that more is due (the request handling's guard).
  void OnCommRxChar();
  // The line has gone: the bytes that came before it first (the end may be among them), then
  // the port is closed and the listener's Lost told. Inside a handling it waits for that
  // handling to end. Nothing when the port is closed already.
  void OnCommLineLost();

  // On the watcher, on the owning thread. Lets the watcher answer, after handing over what
  // came while it did not, until the target's end, a lost line (whose bytes are answered
  // and whose port is closed), a silent target or a signal.
  ServeEnd Await();
  // The last replies reach the target before the port closes, as far as the line lets them
  // within their deadline. Only a signal cuts this short.
  void CloseAfterServing();

  const CSerialPort& Port() const { return m_Port; }
  const DownloadService& Download() const { return m_Download; }
  bool Downloading() const { return m_Download.m_State.m_Downloading == 1; }
  // File bytes copied into replies since the download began, repeats counted.
  std::uint32_t BytesSent() const { return m_Download.m_State.m_BytesSent; }
  // On the watcher: the first block of this download, once served.
  const std::optional<Clock::time_point>& StartedAt() const { return m_StartedAt; }
  bool UnderWay() const { return m_StartedAt.has_value(); }

 private:
  using Guard = std::unique_lock<std::mutex>;
  PortSession(platform::SerialDriver& driver, platform::ThreadStarter& starter,
              SessionListener& listener, PortListener* notices, const ServeLimits& limits);

  // The watcher's outlet when answering on the watcher.
  void BytesArrived(std::uint16_t portNumber) override;
  void LineLost(std::uint16_t portNumber) override;
  void Failed(std::uint16_t, const Error& error) override { m_Listener.Failed(error); }
  // The request handling's outlet.
  void Progress(std::uint32_t bytesSent) override { m_Listener.Progress(bytesSent); }
  void Failed(const Error& error) override { m_Listener.Failed(error); }
  void Over() override { m_Listener.Ended(); }
  void LineLostDue() override;

  bool OnWatcher() const { return m_Notices == nullptr; }
  bool KeepWriting();
  void Handle();
  void Restart();
  void CloseLost();
  std::optional<ServeEnd> Outcome(Guard& guard);
  bool Interrupted() const { return m_Limits.interrupted && m_Limits.interrupted->load(); }
  bool Idle() const;
  std::optional<ServeEnd> StopReason() const;
  Clock::time_point NextLook() const;

  CSerialPort m_Port;
  DownloadService m_Download;
  SessionListener& m_Listener;
  PortListener* m_Notices;              // posted: where the watcher's news go
  platform::KeepWaiting m_KeepWriting;  // posted: the running download's
  ServeLimits m_Limits;
  bool m_CloseDue = false;  // on the watcher: a lost port to close once Await lets go of m_Lock

  // On the watcher. m_Lock keeps the watcher and the owning thread apart: the watcher holds it
  // while it answers, the owning thread while it reads or changes what the watcher uses.
  std::mutex m_Lock;
  std::condition_variable m_Changed;  // m_Serving fell, or the line went
  // The watcher answers: not while the port opens, between downloads, at the end.
  bool m_Serving = false;
  bool m_LineLost = false;
  bool m_Closing = false;  // the last replies drain: a wait gives way to a signal only
  Clock::time_point m_LastHeard = Clock::now();
  platform::DWORD m_LastWaiting = 0;  // bytes the driver held at the last look
  std::optional<ServeEnd> m_Stopped;  // why a reply's wait gave up
  std::optional<Clock::time_point> m_StartedAt;
};

}  // namespace vorn
