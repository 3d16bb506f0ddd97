#include "serial/serial_port.h"

#include "serial/line_settings.h"

namespace vorn {

using platform::DWORD;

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
  m_hComm->SetCommTimeouts(PortTimeouts(speed));

  // Line settings: read, change, write back.
  platform::DCB dcb{};
  dcb.DCBlength = 28;
  m_hComm->GetCommState(dcb);
  ApplyLineSettings(dcb, speed, dataBits, parity, stopBits, flowControl);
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

void CSerialPort::Close() {
  if (!m_hComm) return;
  std::unique_ptr<platform::Thread> thread(m_hThread.exchange(nullptr));
  m_Watching = false;
  m_hComm->SetCommMask(0);  // ends a wait in progress
  if (thread) thread->Join();
  m_hComm->PurgeComm(platform::PURGE_ALL);
  RestoreLowLatency(*m_hComm, m_LowLatency);
  m_hComm.reset();
}

DWORD CSerialPort::Write(const platform::BYTE* data, DWORD count) {
  if (!m_hComm) return 0;
  DWORD written = 0;
  m_hComm->WriteFile(data, count, written);  // a failed write still tells what went out
  return written;
}

DWORD CSerialPort::Read(platform::BYTE* buffer, DWORD size) {
  if (!m_hComm) return 0;
  if (m_hComm->BytesWaiting() == 0) return 0;  // never wait on the read time-out
  DWORD read = 0;
  if (!m_hComm->ReadFile(buffer, size, read)) return 0;
  return read;
}

}  // namespace vorn
