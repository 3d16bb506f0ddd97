#pragma once
// One serial device: opened for exclusive use with the line settings and time-outs, watched
// by its own thread, which moves every received byte into m_QueueRead and tells the port's
// listener; and why an open failed, in words.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "os/os.h"
#include "os/result.h"
#include "os/serial_device.h"
#include "serial/byte_queue.h"
#include "settings/port_settings.h"

namespace vorn {

// Low-latency mode while a port is open: asked of the driver at open, the device's own
// setting given back at close. A driver without the mode is no failure: the port works as
// it would without it.
enum class LowLatency {
  kNotAsked,     // the caller did not want it
  kUnsupported,  // the driver has no such mode, refused it, or did not keep it
  kAlreadyOn,    // on before the port opened; nothing to give back
  kSet,          // switched on by the open; switched off again at close
};

// Asks for the mode; the result says what to give back.
LowLatency RequestLowLatency(platform::SerialDevice& device);
// Switches the mode off again if RequestLowLatency switched it on.
void RestoreLowLatency(platform::SerialDevice& device, LowLatency requested);

// The watcher's one outlet, handed to Open. Called on the watcher thread: BytesArrived once
// per wake-up that queued bytes, LineLost once when the line has gone (adapter unplugged, far
// side hung up), after every byte that came before it was announced. After LineLost the
// watcher calls nothing more until the port is opened again.
class PortListener {
 public:
  virtual void BytesArrived(std::uint16_t portNumber) = 0;
  virtual void LineLost(std::uint16_t portNumber) = 0;
  // What the watcher cannot hand back to anyone, for the owner to show: its wait could not
  // be prepared (kSystem; nothing more is called until the port is opened again), or a chunk
  // did not fit the receive queue and was dropped whole (kLimit, once an overflow). The
  // watcher reads nothing until the call returns (the application's box is dismissed).
  virtual void Failed(std::uint16_t portNumber, const Error& error) = 0;

 protected:
  ~PortListener() = default;
};

// What Close does with output the driver still holds: discard it (as on Disconnect), or keep
// it, so that bytes already drained to the far side's buffer are not taken back.
enum class PendingOutput { kDiscard, kKeep };

class CSerialPort {
 public:
  CSerialPort();
  // Tests and other platforms hand in their own driver and thread starter.
  CSerialPort(platform::SerialDriver& driver, platform::ThreadStarter& starter);
  ~CSerialPort();  // closes a port still open, so no watcher outlives the object
  CSerialPort(const CSerialPort&) = delete;
  CSerialPort& operator=(const CSerialPort&) = delete;

  // Ok once the device is open and configured and the watcher started. A failure leaves the
  // port closed with everything it made released; it says what failed (kSpeed: speed 0,
  // kName: a name no device has, kOpen: the driver's refusal with the system's error number,
  // kLineSettings, kThread: no watcher) in OpenFailureText's words. Call only while closed.
  // The listener must outlive the port's next Close; portNumber is what its calls carry.
  Status Open(const std::string& portName, platform::DWORD speed, std::uint16_t portNumber,
              const std::string& dataBits, const std::string& parity, const std::string& stopBits,
              std::int32_t flowControl, PortListener& listener);
  // The same with the speed, character format and flow control the user chose.
  Status Open(const std::string& portName, std::uint16_t portNumber, const PortSettings& settings,
              PortListener& listener);
  // Stops the watcher, waiting for it while still serving a box it shows, then closes the
  // device. Does nothing on a closed port. The receive queue is kept. Inside a write's wait:
  // see SetWaitHook.
  void Close(PendingOutput output = PendingOutput::kDiscard);
  // Returns when the bytes have gone out, the write's deadline passed (WriteDeadlineMs) or
  // the wait hook abandoned it: the count written, 0 on a closed port, when the write could
  // not start, or inside another write's wait. The rest of a short write is dropped, also
  // what the driver still held of it.
  platform::DWORD Write(const platform::BYTE* data, platform::DWORD count);
  // Waits until the driver has sent what it holds, at most for the write deadline of those
  // bytes, asking the hook between slices. True when nothing is left to send.
  bool DrainOutput();
  // Asked every few tens of milliseconds while a write or a drain waits for the line;
  // returning false abandons the wait. The application serves its windows there, the
  // command-line server looks at its signals and its idle time. Null: wait to the deadline.
  //
  // Inside a write's wait, and only there, the writing thread runs other code: the hook,
  // and in the application the windows it serves (ServeWindowsWhileBusy, which keeps the
  // main window's clicks, keys and close box away, so none of its commands runs inside).
  // From there:
  // - received bytes and a lost line are only marked due: the request handling's one guard
  //   (DownloadService::Handling) takes them once the handling that writes is over;
  // - another Write returns 0 at once (m_Writing): one reply at a time;
  // - Close stops the watcher and leaves the device to the write (m_Closed), which ends at its
  //   next look and closes it on its way out, discarding what it had not sent.
  void SetWaitHook(platform::KeepWaiting hook) { m_WaitHook = std::move(hook); }
  // Takes what is waiting, up to size; 0 when nothing is waiting, on failure and when closed.
  platform::DWORD Read(platform::BYTE* buffer, platform::DWORD size);
  // Bytes the driver holds for a Read; 0 when closed.
  platform::DWORD InputWaiting() const { return m_hComm ? m_hComm->BytesWaiting() : 0; }
  // Whether a Read that got less than asked took all that was waiting.
  bool ShortReadTookAll() const { return m_hComm && m_hComm->ReadsTakeAllWaiting(); }

  bool IsOpen() const { return m_hComm != nullptr; }
  // True when the port is open and the other end of its line has gone. Does not wait.
  bool LineHungUp() const { return m_hComm && m_hComm->HungUp(); }
  const std::string& PortName() const { return m_PortName; }
  // Whether Open asks the driver for low-latency mode (the default); Close gives the
  // device's own setting back. What came of the latest Open's request:
  void AskLowLatency(bool ask) { m_AskLowLatency = ask; }
  LowLatency LowLatencyResult() const { return m_LowLatency; }

  CByteQueue m_QueueRead;

 private:
  friend std::uint32_t ThreadWatchComm(CSerialPort* port);
  // settings gives the texts a failure names; speed is what the line is set to.
  Status OpenWith(const std::string& portName, platform::DWORD speed, std::uint16_t portNumber,
                  const PortSettings& settings, PortListener& listener);
  Status StartWatcher();

  // Waits for the watcher to end; on the user-interface thread it serves the calls handed to
  // it meanwhile, so that a box the watcher shows can be dismissed.
  void JoinWatcher(std::unique_ptr<platform::Thread> thread);

  void SetWriteDeadline(platform::DWORD count);
  // The hook's answer, and false once the device of the wait has been closed meanwhile.
  bool KeepWaiting(const platform::KeepWaiting& hook, const platform::SerialDevice* device);

  platform::SerialDriver& m_Driver;
  platform::ThreadStarter& m_Starter;
  std::unique_ptr<platform::SerialDevice> m_hComm;
  std::string m_PortName;
  std::atomic<bool> m_Watching{false};
  std::atomic<platform::Thread*> m_hThread{nullptr};
  std::atomic<bool> m_WatcherEnded{true};
  PortListener* m_Listener = nullptr;  // set by Open, used by the watcher
  std::uint16_t m_PortNumber = 0;
  platform::COMMTIMEOUTS m_Timeouts;  // as last set on the device
  platform::DCB m_Line;               // as applied: speed and character format
  platform::KeepWaiting m_WaitHook;
  // Inside a write's wait (SetWaitHook says what may happen there):
  bool m_Writing = false;                            // a write is waiting (the writing thread)
  std::unique_ptr<platform::SerialDevice> m_Closed;  // closed during that write, released after it
  bool m_AskLowLatency = true;
  LowLatency m_LowLatency = LowLatency::kNotAsked;
};

// The watcher: waits for received characters, drains them into the queue in chunks of at
// most 4096 bytes and tells the listener once per wake-up; when the line has gone it tells
// LineLost once. 1 after a normal end, 0 after a failed set-up.
std::uint32_t ThreadWatchComm(CSerialPort* port);

// Why a port could not be opened, in words, with the hint a permission error calls for: the
// text of Open's failure. The application puts it below "Failed initializing port.";
// vorn-serve prints it as its error. One or two lines naming the device tried (the name
// given to Open, and the path it maps to when that differs) and the reason. settings holds
// the texts the port was opened with; cause is what the failing step said (for kOpen the
// driver's error, whose text is the system's reason).
std::string OpenFailureText(const std::string& device, const PortSettings& settings,
                            const Error& cause);

}  // namespace vorn
