#include <chrono>
#include <thread>

#include "messages.h"
#include "platform/message_box.h"
#include "serial/serial_port.h"

namespace vorn {
namespace {

constexpr std::size_t kChunkSize = 4096;
// After a wait that failed at once (device unplugged, far side hung up), so that the loop
// does not spin on a core until Close.
constexpr auto kFailedWaitPause = std::chrono::milliseconds(50);

void QueueChunk(CSerialPort* port, const std::uint8_t* chunk, platform::DWORD count) {
  std::int32_t room = CByteQueue::kSize - port->m_QueueRead.GetCount();
  if (static_cast<std::int32_t>(count) < room) {
    for (platform::DWORD i = 0; i < count; ++i) port->m_QueueRead.Put(chunk[i]);
  } else {
    platform::AfxMessageBox("m_QueueRead FULL!");  // the whole chunk is lost
  }
}

}  // namespace

std::uint32_t ThreadWatchComm(CSerialPort* port) {
  platform::SerialDevice& device = *port->m_hComm;
  if (!device.SetCommMask(platform::EV_RXCHAR)) {
    platform::AfxMessageBox("Error while creating ThreadWatchComm, " + port->m_PortName);
    return 0;
  }

  std::uint8_t chunk[kChunkSize];
  bool lineLost = false;
  while (port->m_Watching) {
    platform::DWORD mask = 0;
    if (!device.WaitCommEvent(mask)) {
      // A gone line fails every wait from now on: say so once; Close ends the loop.
      if (!lineLost && port->m_Watching) {
        lineLost = true;
        platform::PostMessage(g_hMainWnd, WM_COMM_LINE_LOST, port->m_PortNumber, 0);
      }
      std::this_thread::sleep_for(kFailedWaitPause);
      continue;
    }
    if ((mask & platform::EV_RXCHAR) == 0) continue;
    while (platform::DWORD count = port->Read(chunk, kChunkSize)) QueueChunk(port, chunk, count);
    platform::PostMessage(g_hMainWnd, WM_COMM_RXCHAR, port->m_PortNumber, 0);
  }
  port->m_hThread = nullptr;
  return 1;
}

}  // namespace vorn
