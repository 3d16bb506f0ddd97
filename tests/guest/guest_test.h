#pragma once
// The fixture of the guest tests: one guest booted for all the tests of a program, since a
// boot under TCG takes seconds; each test leaves the devices plugged as it found them. The
// programs of this build run in the guest by the same paths, the exchange folder is /x
// there, and helpers give the device names the guest's udev makes.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "qemu_guest.h"
#include "support/tool_test.h"

namespace vorn::guesttest {

using namespace std::chrono_literals;
using testing_support::ChildProcess;

inline const std::string kFtdi1ById =
    "/dev/serial/by-id/usb-QEMU_QEMU_USB_SERIAL_VORNFT01-if00-port0";
inline const std::string kFtdi2ById =
    "/dev/serial/by-id/usb-QEMU_QEMU_USB_SERIAL_VORNFT02-if00-port0";
inline const std::string kAcmById = "/dev/serial/by-id/usb-vorn_vorn_gadget_VORNACM1-if00";
inline constexpr auto kGuestLimit = 90s;  // a guest command, only against hanging

class GuestTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testing_support::TempDir;
    guest_ = new QemuGuest;
    started_ = guest_->Start(dir_->Path().string(), *(error_ = new std::string));
  }
  static void TearDownTestSuite() {
    delete guest_;
    delete dir_;
    delete error_;
  }
  void SetUp() override { ASSERT_TRUE(started_) << *error_; }

  static std::string X(const std::string& name) { return dir_->File(name); }
  // The path of a file of the exchange folder inside the guest.
  static std::string InGuest(const std::string& name) { return "/x/" + name; }

  // Waits until the guest has the device (and udev its links).
  void ExpectDevice(const std::string& path) {
    ASSERT_TRUE(guest_->WaitUntil("[ -e " + path + " ]", 30s))
        << path << " did not come\n"
        << guest_->Run("ls -l /dev/serial/by-id /dev/tty[UA]*; dmesg | tail -20", 10s).out;
  }
  void ExpectNoDevice(const std::string& path) {
    ASSERT_TRUE(guest_->WaitUntil("[ ! -e " + path + " ]", 30s)) << path << " did not go";
  }

  // A shell line that waits until the guest's process PID (from the file pidFile) has
  // written at least bytes: the download is then under way.
  static std::string AwaitWritten(const std::string& pidFile, std::size_t bytes) {
    return "while [ ! -s " + pidFile + " ]; do sleep 0.05; done; pid=$(cat " + pidFile +
           "); while [ \"$(sed -n 's/^wchar: //p' /proc/$pid/io 2>/dev/null || echo 0)\" -lt " +
           std::to_string(bytes) + " ]; do [ -d /proc/$pid ] || exit 1; sleep 0.02; done";
  }

  // A guest script's line that runs a program in the background, its pid in pidFile.
  static std::string Background(const std::string& command, const std::string& pidFile) {
    return command + " & echo $! > " + pidFile + "; wait $!";
  }

  void StartHost(ChildProcess& child, const std::string& name, std::vector<std::string> argv) {
    ASSERT_TRUE(child.Start(argv, dir_->Path().string(), X(name + ".out"), X(name + ".err")));
  }

  static inline testing_support::TempDir* dir_ = nullptr;
  static inline QemuGuest* guest_ = nullptr;
  static inline bool started_ = false;
  static inline std::string* error_ = nullptr;
};

}  // namespace vorn::guesttest
