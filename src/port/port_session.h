#pragma once
// The one place where a port's requests are answered: the serial port, the request handling
// over its receive queue, and what happens when its line goes. The application and vorn-serve
// each listen to it in their own way. The application's PostingListener posts the program's
// window messages, so that the windows hand each notification back to the session on the
// user-interface thread; vorn-serve's session answers on the port's watcher thread. Either
// way one thread at a time calls OnCommRxChar and OnCommLineLost.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "download/download_service.h"
#include "serial/serial_port.h"
#include "settings/port_settings.h"

namespace vorn {

// Tells the windows by posted messages: WM_COMM_RXCHAR and WM_COMM_LINE_LOST to g_hMainWnd,
// WM_DOWNLOAD_PROGRESS and WM_DOWNLOAD_CLOSE to g_hDownloadWnd. Any thread.
class PostingListener final : public PortListener, public DownloadListener {
 public:
  void BytesArrived(std::uint16_t portNumber) override;
  void LineLost(std::uint16_t portNumber) override;
  void Progress(std::uint32_t bytesSent) override;
  void Over() override;
};

class PortSession {
 public:
  // The port was lost and has been closed; portName as it was opened.
  using LostHandler = std::function<void(const std::string& portName)>;

  PortSession(platform::SerialDriver& driver, platform::ThreadStarter& starter,
              DownloadListener& listener, LostHandler lost = nullptr);
  PortSession(const PortSession&) = delete;
  PortSession& operator=(const PortSession&) = delete;

  // Handles what the queue holds. Inside a box of an earlier handling it only marks that
  // more is due (the outer handling drains again), so frames keep their stream order.
  void OnCommRxChar();
  // The line has gone: the bytes that came before it first (the end may be among them), then
  // the port is closed and the lost handler told. Inside a handling it waits for that
  // handling to end. Nothing when the port is closed already.
  void OnCommLineLost();

  void BeginDownload(std::shared_ptr<const std::uint8_t[]> image, std::uint32_t size) {
    m_Download.BeginDownload(std::move(image), size);
  }
  void FinishDownload() { m_Download.FinishDownload(); }
  void AbandonDownload() { m_Download.AbandonDownload(); }
  bool Downloading() const { return m_Download.m_State.m_Downloading == 1; }
  // File bytes copied into replies since the download began, repeats counted.
  std::uint32_t BytesSent() const { return m_Download.m_State.m_BytesSent; }

  CSerialPort m_Port;
  DownloadService m_Download;

 private:
  LostHandler m_Lost;
  bool m_LineLostDue = false;  // the line went during a handling
};

}  // namespace vorn
