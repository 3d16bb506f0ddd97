#pragma once
// Word from the platform that serial devices came or went, so that a program waiting for
// one looks again at once instead of at its next slow check. On Linux udev's monitor (the
// tty events, sent once udev has made the device's links); on Windows none, the slow check
// alone. Tests hand in events of their own.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vorn::tools {

class DeviceEvents {
 public:
  virtual ~DeviceEvents() = default;
  // Returns true once a device may have come or gone, false after upTo without a word (or
  // when a signal cut the wait short). Every event that arrived since the last call counts:
  // none is lost between two waits, and a burst of them gives one true.
  virtual bool WaitForChange(std::chrono::milliseconds upTo) = 0;
};

// This machine's: SystemDeviceEvents (os/tools_os.h).

// One source for many waiters: a single connection, listened to by a single thread that runs
// while anyone listens, however many ports wait. Each listener hears every event since its
// own last wait, as from a source of its own. Any thread may listen.
class DeviceEventHub {
 public:
  using Source = std::function<std::unique_ptr<DeviceEvents>()>;
  // source makes the connection, each time listening starts again.
  explicit DeviceEventHub(Source source,
                          std::chrono::milliseconds slice = std::chrono::milliseconds(200));
  ~DeviceEventHub();
  DeviceEventHub(const DeviceEventHub&) = delete;
  DeviceEventHub& operator=(const DeviceEventHub&) = delete;

  // A listener of its own; the hub must outlive it.
  std::unique_ptr<DeviceEvents> Listen();
  // Once flag is set (by a signal handler, say), every listener hears an event, within one
  // slice: so waiters need not wake to ask for it themselves. flag must outlive the hub.
  void WakeWhenSet(const std::atomic<bool>* flag);

 private:
  class Listener;
  std::uint64_t Join();
  void Leave();
  bool WaitPast(std::uint64_t& seen, std::chrono::milliseconds upTo);
  void Run(std::unique_ptr<DeviceEvents> source, std::shared_ptr<std::atomic<bool>> stop);

  Source source_;
  std::chrono::milliseconds slice_;  // how often the listening thread asks whether to stop
  std::mutex lock_;
  std::condition_variable heard_;
  std::uint64_t events_ = 0;  // bursts heard so far
  int listeners_ = 0;
  std::thread thread_;
  std::shared_ptr<std::atomic<bool>> stop_;  // the running thread's own
  std::vector<const std::atomic<bool>*> wakers_;
  bool woken_ = false;  // by a waker: once is enough
};

// The process's hub over SystemDeviceEvents: every waiting port of vorn-serve listens to it.
DeviceEventHub& SystemDeviceEventHub();

// Waiting for a device that is not there yet, or has gone and is to come back: between two
// tries at opening it, wait for a device event or, failing that, the slow check's interval,
// so a device is tried at once when the platform tells of it and within a second when it
// does not (a pty, a link made by hand, no udev daemon). Never a busy loop: each try is
// preceded by an event or by the interval. vorn-serve --wait uses it, and so can every port
// of a station that waits for its next board.
struct DeviceWaitTiming {
  std::chrono::milliseconds check{1000};  // the slow check: a try at least this often
  std::chrono::milliseconds slice{100};   // how often stop is asked meanwhile
};

class DeviceWait {
 public:
  explicit DeviceWait(DeviceEvents& events, DeviceWaitTiming timing = {})
      : events_(events), timing_(timing) {}

  // Returns true when the next try is due: a device event came, or the check's interval
  // passed since the call. False as soon as stop says so (asked every slice).
  bool NextTry(const std::function<bool()>& stop);

 private:
  DeviceEvents& events_;
  DeviceWaitTiming timing_;
};

}  // namespace vorn::tools
