#pragma once
// One run of the real-driver guest (tests/guest/make-guest) under QEMU's TCG: the kernel's
// 8250 at the guest's ttyS1, QEMU's FTDI chip on an xHCI controller for ftdi_sio (ttyUSB0),
// and a CDC-ACM gadget over dummy_hcd for cdc_acm (ttyACM0, its gadget end ttyGS0). The
// QEMU devices' far ends are ptys of this machine. Commands reach the guest's shell over its
// console socket, each under a time-out; the monitor's device_del and device_add unplug and
// plug. Every socket and file of a run is in its own folder, and the run is ended by its
// owner: the destructor kills a QEMU still running.

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace vorn::guesttest {

struct GuestResult {
  int status = -1;  // the script's exit status; -1 when it did not end in time
  std::string out;
  std::string err;
};

class QemuGuest {
 public:
  QemuGuest() = default;
  ~QemuGuest();
  QemuGuest(const QemuGuest&) = delete;
  QemuGuest& operator=(const QemuGuest&) = delete;

  // Boots the guest with workDir as its exchange folder (/x in the guest, where each
  // command's output lands) and waits for its shell. False with the reason: a guest, QEMU
  // or share that is missing is a failure (scripts/install-deps and make-guest provide them).
  bool Start(const std::string& workDir, std::string& error);
  // The far end of a QEMU device on this machine: "ttyS1" for the 16550, "ftdi1" and
  // "ftdi2" for the adapters' chardevs (the second is plugged by the test).
  std::string Pty(const std::string& which) const;

  // Runs a shell script in the guest (working directory /x) and waits for it; a script still
  // running after limit is killed there.
  GuestResult Run(const std::string& script, std::chrono::seconds limit);
  // The same without waiting: Await gives the result.
  int Begin(const std::string& script, std::chrono::seconds limit);
  GuestResult Await(int id);
  // Waits until a script of the guest's succeeds, for example a device that has come.
  bool WaitUntil(const std::string& condition, std::chrono::seconds limit);

  // A command of QEMU's monitor (device_del ftdi1, device_add ...); its reply.
  std::string Monitor(const std::string& command);
  // Unplugs an FTDI adapter by its id (ftdi1, ftdi2), and plugs it again on its chardev.
  void UnplugAdapter(const std::string& id);
  void PlugAdapter(const std::string& id, const std::string& serial);

  // Where the guest's build folder is: the same path as here.
  const std::string& WorkDir() const { return workDir_; }
  std::string Log() const;

 private:
  bool ReadConsole(std::chrono::steady_clock::time_point deadline);
  bool AwaitLine(const std::string& prefix, std::chrono::steady_clock::time_point deadline,
                 std::string* line = nullptr);

  testing_support::ChildProcess qemu_;
  std::string workDir_, console_, monitor_, log_;
  int consoleFd_ = -1;
  int monitorFd_ = -1;
  std::string received_;     // what the console said that is not yet taken
  std::map<int, int> done_;  // command id -> status, as the console reported them
  std::map<int, std::chrono::seconds> limits_;
  std::set<int> got_;  // commands the guest has read
  std::map<std::string, std::string> ptys_;
  std::vector<int> held_;  // this end of each pty
  int next_ = 0;
};

// Bytes that follow no pattern a stuck line could fake: a counter mixed.
std::string PatternFile(const std::string& path, std::size_t size);

}  // namespace vorn::guesttest
