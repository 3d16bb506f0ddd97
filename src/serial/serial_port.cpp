#include "serial/serial_port.h"

#include <chrono>
#include <thread>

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

}  // namespace

CSerialPort::CSerialPort()
    : CSerialPort(platform::SystemSerialDriver(), platform::DefaultThreadStarter()) {}

CSerialPort::CSerialPort(platform::SerialDriver& driver, platform::ThreadStarter& starter)
    : m_Driver(driver), m_Starter(starter) {}

CSerialPort::~CSerialPort() {
  Close();
}

bool CSerialPort::Open(const std::string& portName, DWORD speed, std::uint16_t portNumber,
                       const std::string& dataBits, const std::string& parity,
                       const std::string& stopBits, std::int32_t flowControl) {
  m_Watching = false;
  m_PortNumber = portNumber;
  m_LastFailure = OpenFailure::kNone;
  m_LastError = 0;
  m_LowLatency = LowLatency::kNotAsked;
  if (speed == 0) {  // the write time-out divides by it
    m_LastFailure = OpenFailure::kSpeedZero;
    return false;
  }
  m_PortName = portName;

  // Open exclusively.
  m_hComm = m_Driver.Open(portName, &m_LastError);
  if (!m_hComm) {
    m_LastFailure = OpenFailure::kDevice;
    return false;
  }

  // Events, buffers, purge, time-outs: their results do not decide the outcome.
  m_hComm->SetCommMask(platform::EV_RXCHAR);
  m_hComm->SetupComm(kDriverBufferSize, kDriverBufferSize);
  m_hComm->PurgeComm(platform::PURGE_ALL);
  m_Timeouts = PortTimeouts(speed);
  m_hComm->SetCommTimeouts(m_Timeouts);

  // Line settings: read, change, write back.
  platform::DCB dcb{};
  dcb.DCBlength = 28;
  m_hComm->GetCommState(dcb);
  ApplyLineSettings(dcb, speed, dataBits, parity, stopBits, flowControl);
  m_Line = dcb;
  if (!m_hComm->SetCommState(dcb)) {
    Close();
    m_LastFailure = OpenFailure::kSettings;
    return false;
  }

  // Low latency where the driver has it; without it the port works all the same.
  if (m_AskLowLatency) m_LowLatency = RequestLowLatency(*m_hComm);

  // The watcher's first loop test must find m_Watching set.
  m_Watching = true;
  std::unique_ptr<platform::Thread> thread = m_Starter.Start([this] { ThreadWatchComm(this); });
  if (!thread) {
    Close();
    m_LastFailure = OpenFailure::kWatcher;
    return false;
  }
  m_hThread = thread.release();
  return true;
}

bool CSerialPort::Open(const std::string& portName, std::uint16_t portNumber,
                       const PortSettings& s) {
  return Open(portName, static_cast<DWORD>(s.m_BaudRate), portNumber, s.m_DataBitsText,
              s.m_ParityText, s.m_StopBitsText, s.m_FlowControl);
}

void CSerialPort::Close(PendingOutput output) {
  if (!m_hComm) return;
  std::unique_ptr<platform::Thread> thread(m_hThread.exchange(nullptr));
  m_Watching = false;
  m_hComm->SetCommMask(0);  // ends a wait in progress
  m_hComm->CancelWait();    // where a driver ignores the mask change
  if (thread) thread->Join();
  RestoreLowLatency(*m_hComm, m_LowLatency);
  if (m_Writing) {
    // Only a write's own wait can get here; it still uses the device and ends at its next
    // look, discarding what it had not sent.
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

}  // namespace vorn
