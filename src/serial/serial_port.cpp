// The serial port and its watcher thread.
#include "serial/serial_port.h"

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include "os/os.h"
#include "os/serial_device.h"
#include "runtime/message_box.h"
#include "runtime/ui_thread.h"
#include "serial/line_settings.h"

namespace vorn {

using platform::DWORD;

namespace {

using Clock = std::chrono::steady_clock;

// A drain looks at the driver's output this often.
constexpr std::chrono::milliseconds kDrainSlice{20};

constexpr DWORD kPurgeOutput = platform::PURGE_TXABORT | platform::PURGE_TXCLEAR;
constexpr DWORD kPurgeInput = platform::PURGE_RXABORT | platform::PURGE_RXCLEAR;

DWORD PurgeFlags(PendingOutput output) {
  return output == PendingOutput::kKeep ? kPurgeInput : platform::PURGE_ALL;
}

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
  // A whole chunk was lost: the listener is told, unless this overflow has been told.
  void ChunkLost(PortListener& listener, std::uint16_t portNumber) {
    auto now = Clock::now();
    if (m_LastLost && now - *m_LastLost >= kOverflowGap) m_Box.End();
    constexpr const char* kFull = "m_QueueRead FULL!";
    if (m_Box.First(kFull)) listener.Failed(portNumber, Error(Failure::kLimit, kFull));
    m_LastLost = Clock::now();  // the time the box was open is no pause
  }

 private:
  platform::BoxEpisode m_Box;
  std::optional<Clock::time_point> m_LastLost;
};

// False when the chunk does not fit: then none of it is queued.
bool QueueChunk(CByteQueue& queue, const std::uint8_t* chunk, DWORD count) {
  std::int32_t room = CByteQueue::kSize - queue.GetCount();
  if (static_cast<std::int32_t>(count) >= room) return false;
  for (DWORD i = 0; i < count; ++i) queue.Put(chunk[i]);
  return true;
}

}  // namespace

CSerialPort::CSerialPort()
    : CSerialPort(platform::SystemSerialDriver(), platform::DefaultThreadStarter()) {}

CSerialPort::CSerialPort(platform::SerialDriver& driver, platform::ThreadStarter& starter)
    : m_Driver(driver), m_Starter(starter) {}

CSerialPort::~CSerialPort() {
  Close();
}

Status CSerialPort::Open(const std::string& portName, DWORD speed, std::uint16_t portNumber,
                         const std::string& dataBits, const std::string& parity,
                         const std::string& stopBits, std::int32_t flowControl,
                         PortListener& listener) {
  PortSettings texts;
  texts.m_SpeedText = std::to_string(speed);
  texts.m_DataBitsText = dataBits;
  texts.m_ParityText = parity;
  texts.m_StopBitsText = stopBits;
  texts.m_FlowControl = flowControl;
  return OpenWith(portName, speed, portNumber, texts, listener);
}

Status CSerialPort::Open(const std::string& portName, std::uint16_t portNumber,
                         const PortSettings& s, PortListener& listener) {
  return OpenWith(portName, static_cast<DWORD>(s.m_BaudRate), portNumber, s, listener);
}

Status CSerialPort::OpenWith(const std::string& portName, DWORD speed, std::uint16_t portNumber,
                             const PortSettings& s, PortListener& listener) {
  const auto failed = [&](Failure what, int error = 0, const std::string& reason = {}) {
    const Error cause(what, error, reason);
    return Error(what, error, OpenFailureText(portName, s, cause));
  };
  m_Watching = false;
  m_PortNumber = portNumber;
  m_Listener = &listener;
  m_LowLatency = LowLatency::kNotAsked;
  if (speed == 0) return failed(Failure::kSpeed);  // the write time-out divides by it
  // A damaged config.ini; no device has such a name.
  if (portName.size() > kPortTextLimit) return failed(Failure::kName);
  m_PortName = portName;

  // Open exclusively.
  Result<std::unique_ptr<platform::SerialDevice>> device = m_Driver.Open(portName);
  if (!device) return failed(Failure::kOpen, device.System(), device.Why().Text());
  m_hComm = std::move(device.Value());

  // Events, buffers, purge, time-outs: their results do not decide the outcome.
  m_hComm->SetCommMask(platform::EV_RXCHAR);
  m_hComm->SetupComm(kDriverBufferSize, kDriverBufferSize);
  m_hComm->PurgeComm(platform::PURGE_ALL);
  m_Timeouts = PortTimeouts(speed);
  m_hComm->SetCommTimeouts(m_Timeouts);

  // Line settings: read, change, write back.
  platform::DCB dcb{};
  dcb.DCBlength = platform::kDcbLength;
  m_hComm->GetCommState(dcb);
  ApplyLineSettings(dcb, speed, s.m_DataBitsText, s.m_ParityText, s.m_StopBitsText,
                    s.m_FlowControl);
  m_Line = dcb;
  if (!m_hComm->SetCommState(dcb)) {
    Close();
    return failed(Failure::kLineSettings);
  }

  // Low latency where the driver has it; without it the port works all the same.
  if (m_AskLowLatency) m_LowLatency = RequestLowLatency(*m_hComm);
  if (!StartWatcher().Ok()) return failed(Failure::kThread);
  return {};
}

Status CSerialPort::StartWatcher() {
  // The watcher's first loop test must find m_Watching set. Its boxes speak for whatever the
  // opening thread speaks for (a port of a server of many).
  m_Watching = true;
  m_WatcherEnded = false;
  const void* boxSource = platform::MessageBoxSource::Current();
  std::unique_ptr<platform::Thread> thread = m_Starter.Start([this, boxSource] {
    platform::MessageBoxSource boxes(boxSource);
    ThreadWatchComm(this);
    m_WatcherEnded.store(true, std::memory_order_release);
    platform::NotifyUiWaiters();
  });
  if (!thread) {
    m_WatcherEnded = true;
    Close();
    return Error(Failure::kThread, "the watcher thread did not start");
  }
  m_hThread = thread.release();
  return {};
}

void CSerialPort::JoinWatcher(std::unique_ptr<platform::Thread> thread) {
  if (!thread) return;
  if (platform::OnUiThread()) {
    platform::WaitServingUi([this] { return m_WatcherEnded.load(std::memory_order_acquire); });
  }
  thread->Join();
}

void CSerialPort::Close(PendingOutput output) {
  if (!m_hComm) return;
  std::unique_ptr<platform::Thread> thread(m_hThread.exchange(nullptr));
  m_Watching = false;
  m_hComm->SetCommMask(0);  // ends a wait in progress
  m_hComm->CancelWait();    // where a driver ignores the mask change
  JoinWatcher(std::move(thread));
  RestoreLowLatency(*m_hComm, m_LowLatency);
  if (m_Writing) {  // inside the write's wait: the write closes it (SetWaitHook)
    m_Closed = std::move(m_hComm);
    return;
  }
  m_hComm->PurgeComm(PurgeFlags(output));
  m_hComm.reset();
}

void CSerialPort::SetWriteDeadline(DWORD count) {
  DWORD constant = WriteTimeoutConstant(count, m_Line, m_Timeouts);
  if (constant == m_Timeouts.WriteTotalTimeoutConstant) return;
  m_Timeouts.WriteTotalTimeoutConstant = constant;
  m_hComm->SetCommTimeouts(m_Timeouts);
}

bool CSerialPort::KeepWaiting(const platform::KeepWaiting& hook,
                              const platform::SerialDevice* device) {
  bool keep = !hook || hook();
  return keep && m_hComm.get() == device;
}

DWORD CSerialPort::Write(const platform::BYTE* data, DWORD count) {
  if (!m_hComm || m_Writing) return 0;
  SetWriteDeadline(count);
  platform::SerialDevice* device = m_hComm.get();
  const platform::KeepWaiting hook = m_WaitHook;  // the owner may change it meanwhile
  DWORD written = 0;
  m_Writing = true;
  // A failed write still tells what went out.
  device->WriteFile(data, count, written, [&] { return KeepWaiting(hook, device); });
  m_Writing = false;
  if (m_Closed) {
    m_Closed->PurgeComm(platform::PURGE_ALL);
    m_Closed.reset();
  } else if (written < count) {
    device->PurgeComm(kPurgeOutput);  // the part still in the driver would reach the target late
  }
  return written;
}

bool CSerialPort::DrainOutput() {
  platform::SerialDevice* device = m_hComm.get();
  if (!device) return true;
  const platform::KeepWaiting hook = m_WaitHook;
  const auto deadline = Clock::now() + std::chrono::milliseconds(WriteDeadlineMs(
                                           device->OutputWaiting(), m_Line, m_Timeouts));
  while (device->OutputWaiting() > 0) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kDrainSlice);
    if (!KeepWaiting(hook, device)) return false;
  }
  return true;
}

DWORD CSerialPort::Read(platform::BYTE* buffer, DWORD size) {
  if (!m_hComm) return 0;
  // Never wait on the read time-out.
  if (!m_hComm->ReadsTakeAllWaiting() && m_hComm->BytesWaiting() == 0) return 0;
  DWORD read = 0;
  if (!m_hComm->ReadFile(buffer, size, read)) return 0;
  return read;
}

std::uint32_t ThreadWatchComm(CSerialPort* port) {
  platform::SerialDevice& device = *port->m_hComm;
  if (!device.SetCommMask(platform::EV_RXCHAR)) {
    port->m_Listener->Failed(
        port->m_PortNumber,
        Error(Failure::kSystem, "Error while creating ThreadWatchComm, " + port->m_PortName));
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
        port->m_Listener->LineLost(port->m_PortNumber);
      }
      std::this_thread::sleep_for(kFailedWaitPause);
      continue;
    }
    if (lineLost) {  // the listener has been told: nothing more until Close
      std::this_thread::sleep_for(kFailedWaitPause);
      continue;
    }
    if ((mask & platform::EV_RXCHAR) == 0) continue;
    const bool shortReadTookAll = port->ShortReadTookAll();
    while (platform::DWORD count = port->Read(chunk, kChunkSize)) {
      if (!QueueChunk(port->m_QueueRead, chunk, count)) {
        overflow.ChunkLost(*port->m_Listener, port->m_PortNumber);
      }
      if (shortReadTookAll && count < kChunkSize) break;  // the next read would find nothing
    }
    port->m_Listener->BytesArrived(port->m_PortNumber);
  }
  port->m_hThread = nullptr;
  return 1;
}

LowLatency RequestLowLatency(platform::SerialDevice& device) {
  bool on = false;
  // Without the old setting there is nothing to give back, so nothing is changed.
  if (!device.GetLowLatency(on)) return LowLatency::kUnsupported;
  if (on) return LowLatency::kAlreadyOn;
  if (!device.SetLowLatency(true)) return LowLatency::kUnsupported;
  // Some drivers accept the request and drop the flag; reading back tells.
  if (!device.GetLowLatency(on) || !on) return LowLatency::kUnsupported;
  return LowLatency::kSet;
}

void RestoreLowLatency(platform::SerialDevice& device, LowLatency requested) {
  if (requested == LowLatency::kSet) device.SetLowLatency(false);
}

namespace {

// Where a link points, as ls shows it; empty when path is no link.
std::string LinkTarget(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::is_symlink(path, error)) return {};
  return std::filesystem::read_symlink(path, error).string();
}

// The name given, the path it maps to, and where that path leads when it is a link:
// "COM1 (./COM1 -> /dev/ttyUSB0)".
std::string DeviceName(const std::string& device) {
  std::string path = platform::DevicePathForName(device);
  std::string target = LinkTarget(path);
  if (!target.empty()) path += " -> " + target;
  return path == device ? path : device + " (" + path + ")";
}

// A setting as the text says it; an empty one as "", so that it does not vanish from it.
std::string Said(const std::string& setting) {
  return setting.empty() ? "\"\"" : setting;
}

}  // namespace

std::string OpenFailureText(const std::string& device, const PortSettings& s, const Error& cause) {
  switch (cause.What()) {
    case Failure::kSpeed:
      return "cannot open " + DeviceName(device) + ": the speed \"" + s.m_SpeedText +
             "\" is no number from 1 to 2147483647 bit/s";
    case Failure::kLineSettings: {
      std::string text = DeviceName(device) +
                         " does not take the line settings: " + Said(s.m_SpeedText) + " bit/s, " +
                         Said(s.m_DataBitsText) + " data bits, parity " + Said(s.m_ParityText) +
                         ", " + Said(s.m_StopBitsText) + " stop bits";
      std::string rule = BrokenLineRule(s.m_DataBitsText, s.m_StopBitsText);
      return rule.empty() ? text : text + "\n" + rule;
    }
    case Failure::kName:
      return "cannot open the port: its name is longer than " + std::to_string(kPortTextLimit) +
             " characters (" + device.substr(0, 64) + "...)";
    case Failure::kThread:
      return "cannot watch " + DeviceName(device) + ": the watcher thread did not start";
    default:
      break;
  }
  // A link that leads nowhere: the device it names is what is missing.
  if (cause.System() == ENOENT && !LinkTarget(platform::DevicePathForName(device)).empty()) {
    return "cannot open " + DeviceName(device) + ": no such device";
  }
  return "cannot open " + DeviceName(device) + ": " + cause.Text();
}

}  // namespace vorn
