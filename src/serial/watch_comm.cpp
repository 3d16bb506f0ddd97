#include <chrono>
#include <optional>
#include <thread>

#include "messages.h"
#include "platform/box_episode.h"
#include "platform/message_box.h"
#include "serial/serial_port.h"

namespace vorn {
namespace {

constexpr std::size_t kChunkSize = 4096;
// After a wait that failed at once (device unplugged, far side hung up), so that the loop
// does not spin on a core until Close.
constexpr auto kFailedWaitPause = std::chrono::milliseconds(50);

// Chunks lost less than this apart belong to one overflow, which shows one box: a flood of
// noise gives one box, however often the queue is emptied and filled again meanwhile. Where
// one flood ends can only be told by a pause: a drain that catches up may be followed by more.
constexpr auto kOverflowGap = std::chrono::seconds(1);

class Overflow {
 public:
  // A whole chunk was lost: the box, unless this overflow has had it.
  void ChunkLost() {
    auto now = std::chrono::steady_clock::now();
    if (m_LastLost && now - *m_LastLost >= kOverflowGap) m_Box.End();
    m_Box.Show("m_QueueRead FULL!");
    m_LastLost = std::chrono::steady_clock::now();  // the time the box was open is no pause
  }

 private:
  platform::BoxEpisode m_Box;
  std::optional<std::chrono::steady_clock::time_point> m_LastLost;
};

// False when the chunk does not fit: then none of it is queued.
bool QueueChunk(CSerialPort* port, const std::uint8_t* chunk, platform::DWORD count) {
  std::int32_t room = CByteQueue::kSize - port->m_QueueRead.GetCount();
  if (static_cast<std::int32_t>(count) >= room) return false;
  for (platform::DWORD i = 0; i < count; ++i) port->m_QueueRead.Put(chunk[i]);
  return true;
}

}  // namespace

platform::HWND CSerialPort::NotifyWindow() const {
  return m_NotifyWnd != platform::kNoWindow ? m_NotifyWnd : g_hMainWnd.load();
}

std::uint32_t ThreadWatchComm(CSerialPort* port) {
  platform::SerialDevice& device = *port->m_hComm;
  if (!device.SetCommMask(platform::EV_RXCHAR)) {
    platform::AfxMessageBox("Error while creating ThreadWatchComm, " + port->m_PortName);
    return 0;
  }

  std::uint8_t chunk[kChunkSize];
  Overflow overflow;
  bool lineLost = false;
  while (port->m_Watching) {
    platform::DWORD mask = 0;
    if (!device.WaitCommEvent(mask)) {
      // A gone line fails every wait from now on: say so once; Close ends the loop.
      if (!lineLost && port->m_Watching) {
        lineLost = true;
        platform::PostMessage(port->NotifyWindow(), WM_COMM_LINE_LOST, port->m_PortNumber, 0);
      }
      std::this_thread::sleep_for(kFailedWaitPause);
      continue;
    }
    if ((mask & platform::EV_RXCHAR) == 0) continue;
    const bool shortReadTookAll = port->ShortReadTookAll();
    while (platform::DWORD count = port->Read(chunk, kChunkSize)) {
      if (!QueueChunk(port, chunk, count)) overflow.ChunkLost();
      if (shortReadTookAll && count < kChunkSize) break;  // the next read would find nothing
    }
    platform::PostMessage(port->NotifyWindow(), WM_COMM_RXCHAR, port->m_PortNumber, 0);
  }
  port->m_hThread = nullptr;
  return 1;
}

}  // namespace vorn
