// The port session: the serial port and the request handling of one port.
#include "port/port_session.h"

#include "messages.h"

namespace vorn {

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

PortSession::PortSession(platform::SerialDriver& driver, platform::ThreadStarter& starter,
                         DownloadListener& listener, LostHandler lost)
    : m_Port(driver, starter),
      m_Download(
          m_Port.m_QueueRead,
          [this](const std::uint8_t* data, platform::DWORD count) {
            return m_Port.Write(data, count);
          },
          listener),
      m_Lost(std::move(lost)) {}

void PortSession::OnCommRxChar() {
  m_Download.OnCommRxChar(0, 0);
  if (m_Download.Handling() || !m_LineLostDue) return;
  m_LineLostDue = false;
  OnCommLineLost();
}

void PortSession::OnCommLineLost() {
  if (m_Download.Handling()) {
    m_LineLostDue = true;  // the rest of the suspended batch goes first
    return;
  }
  if (!m_Port.IsOpen()) return;
  OnCommRxChar();
  if (!m_Port.IsOpen()) return;
  const std::string portName = m_Port.PortName();
  m_Port.Close();  // the next open makes the device anew
  if (m_Lost) m_Lost(portName);
}

}  // namespace vorn
