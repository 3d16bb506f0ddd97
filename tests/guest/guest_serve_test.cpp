// vorn's programs on the kernel's own serial drivers in the guest: vorn-serve serving a file
// byte-exact over ftdi_sio (QEMU's FTDI chip), the 8250 (its 16550) and cdc_acm (a gadget's
// ACM function over dummy_hcd), and vorn-target in the guest against vorn-serve here; the
// device list udev and sysfs give, the udev rule's and vorn's latency timer, and the
// application's window serving over ttyUSB0 and listing the ports by their by-id names.
#include <signal.h>

#include "guest_test.h"
#include "tools/json_value.h"

namespace vorn::guesttest {
namespace {

using testing_support::ParseJson;
using tool_test::kServe;
using tool_test::kTarget;

constexpr std::size_t kFileSize = 256 * 1024;

struct Driver {
  std::string name;
  std::string device;  // in the guest
  std::string pty;     // the QEMU device's far end here; empty for the gadget
};

void PrintTo(const Driver& d, std::ostream* os) {
  *os << d.name;
}

const Driver kFtdi{"ftdi_sio", "/dev/ttyUSB0", "ftdi1"};
const Driver k8250{"8250", "/dev/ttyS1", "ttyS1"};
const Driver kAcm{"cdc_acm", "/dev/ttyACM0", ""};

class ServeOverDriver : public GuestTest, public testing::WithParamInterface<Driver> {};
using TargetOverDriver = ServeOverDriver;  // the QEMU devices, whose far end is here

void ExpectWholeFile(const std::string& json) {
  const auto result = ParseJson(json);
  ASSERT_TRUE(result) << json;
  EXPECT_TRUE((*result)["ok"].boolean) << json;
  EXPECT_EQ((*result)["bytes"].number, kFileSize) << json;
  EXPECT_EQ((*result)["mismatches"].number, 0) << json;
}

// vorn-serve in the guest, the target at the device's other end.
TEST_P(ServeOverDriver, ServeInTheGuest) {
  const Driver& d = GetParam();
  PatternFile(X("file.bin"), kFileSize);
  const std::string serve =
      kServe + " --device " + d.device + " --require-complete " + InGuest("file.bin");
  if (d.pty.empty()) {
    const int target = guest_->Begin(kTarget + " --device /dev/ttyGS0 --probe-until-answered " +
                                         "--json --expect " + InGuest("file.bin"),
                                     kGuestLimit);
    const GuestResult served = guest_->Run(serve, kGuestLimit);
    const GuestResult targeted = guest_->Await(target);
    EXPECT_EQ(served.status, 0) << served.err;
    EXPECT_EQ(targeted.status, 0) << targeted.err;
    ExpectWholeFile(targeted.out);
    return;
  }
  ChildProcess target;
  StartHost(target, "target",
            {kTarget, "--device", guest_->Pty(d.pty), "--probe-until-answered", "--json",
             "--expect", X("file.bin")});
  ASSERT_NO_FATAL_FAILURE(ExpectDevice(d.device));
  const GuestResult served = guest_->Run(serve, kGuestLimit);
  EXPECT_EQ(served.status, 0) << served.err;
  EXPECT_EQ(target.Wait(kGuestLimit), 0) << testing_support::ReadText(X("target.err"));
  ExpectWholeFile(testing_support::ReadText(X("target.out")));
}

// The other way round: vorn-target in the guest, vorn-serve here on the QEMU device's pty.
TEST_P(TargetOverDriver, TargetInTheGuest) {
  const Driver& d = GetParam();
  PatternFile(X("file.bin"), kFileSize);
  ChildProcess serve;
  StartHost(serve, "serve", {kServe, "--device", guest_->Pty(d.pty), X("file.bin")});
  ASSERT_NO_FATAL_FAILURE(ExpectDevice(d.device));
  const GuestResult targeted =
      guest_->Run(kTarget + " --device " + d.device + " --probe-until-answered --json --expect " +
                      InGuest("file.bin"),
                  kGuestLimit);
  EXPECT_EQ(targeted.status, 0) << targeted.err;
  ExpectWholeFile(targeted.out);
  EXPECT_EQ(serve.Wait(kGuestLimit), 0) << testing_support::ReadText(X("serve.err"));
}

std::string DriverName(const testing::TestParamInfo<Driver>& p) {
  return p.param.name == "8250" ? std::string("serial8250") : p.param.name;
}

INSTANTIATE_TEST_SUITE_P(Guest, ServeOverDriver, testing::Values(kFtdi, k8250, kAcm), DriverName);
INSTANTIATE_TEST_SUITE_P(Guest, TargetOverDriver, testing::Values(kFtdi, k8250), DriverName);

using GuestDevices = GuestTest;

const testing_support::JsonValue* ListEntry(const testing_support::JsonValue& list,
                                            const std::string& path) {
  for (const auto& entry : list.array) {
    if (entry["path"].text == path) return &entry;
  }
  return nullptr;
}

TEST_F(GuestDevices, ListShowsWhatUdevAndSysfsGive) {
  ASSERT_NO_FATAL_FAILURE(ExpectDevice(kFtdi1ById));
  const GuestResult listed = guest_->Run(kServe + " --list --json", kGuestLimit);
  ASSERT_EQ(listed.status, 0) << listed.err;
  const auto list = ParseJson(listed.out);
  ASSERT_TRUE(list) << listed.out;

  const auto* ftdi = ListEntry(*list, "/dev/ttyUSB0");
  ASSERT_NE(ftdi, nullptr) << listed.out;
  ASSERT_EQ((*ftdi)["by_id"].array.size(), 1u) << listed.out;
  EXPECT_EQ((*ftdi)["by_id"].array[0].text, kFtdi1ById);
  EXPECT_EQ((*ftdi)["driver"].text, "ftdi_sio");
  EXPECT_EQ((*ftdi)["vendor_id"].text, "0403");
  EXPECT_EQ((*ftdi)["product_id"].text, "6001");
  EXPECT_EQ((*ftdi)["manufacturer"].text, "QEMU");
  EXPECT_EQ((*ftdi)["serial"].text, "VORNFT01");
  EXPECT_EQ((*ftdi)["latency_timer_ms"].number, 1) << "the udev rule sets it on plug";

  const auto* acm = ListEntry(*list, "/dev/ttyACM0");
  ASSERT_NE(acm, nullptr) << listed.out;
  ASSERT_EQ((*acm)["by_id"].array.size(), 1u) << listed.out;
  EXPECT_EQ((*acm)["by_id"].array[0].text, kAcmById);
  EXPECT_EQ((*acm)["driver"].text, "cdc_acm");
  EXPECT_EQ((*acm)["manufacturer"].text, "vorn");
  EXPECT_EQ((*acm)["serial"].text, "VORNACM1");

  const auto* uart = ListEntry(*list, "/dev/ttyS1");
  ASSERT_NE(uart, nullptr) << listed.out;
  EXPECT_EQ((*uart)["vendor_id"].kind, testing_support::JsonValue::Kind::kNull);
  EXPECT_EQ(ListEntry(*list, "/dev/ttyS3"), nullptr) << "no UART behind it: " << listed.out;
}

// vorn's low-latency setting reads back as 1 ms while the port is held, and the driver's
// earlier 16 ms is back once vorn-serve has closed it.
TEST_F(GuestDevices, LowLatencyHeldAndRestored) {
  ASSERT_NO_FATAL_FAILURE(ExpectDevice("/dev/ttyUSB0"));
  PatternFile(X("file.bin"), 1024);
  const std::string timer = "/sys/bus/usb-serial/devices/ttyUSB0/latency_timer";
  const GuestResult run = guest_->Run(
      "echo 16 > " + timer + "; echo before $(cat " + timer + ")\n" + kServe +
          " --device /dev/ttyUSB0 --idle-timeout 3 " + InGuest("file.bin") +
          " & pid=$!\nsleep 1.5; echo held $(cat " + timer + ")\nwait $pid; echo status $?\n" +
          "echo after $(cat " + timer + ")\necho 1 > " + timer,
      kGuestLimit);
  EXPECT_EQ(run.out, "before 16\nheld 1\nstatus 5\nafter 16\n") << run.err;
}

#ifdef VORN_APP_HOST  // the flavours built without the application have no window
using GuestWindow = GuestTest;

// The main window in the guest (offscreen) serves the file over ttyUSB0, linked as COM1.
TEST_F(GuestWindow, ServesOverFtdi) {
  PatternFile(X("file.bin"), kFileSize);
  ChildProcess target;
  StartHost(target, "target",
            {kTarget, "--device", guest_->Pty("ftdi1"), "--probe-until-answered", "--json",
             "--expect", X("file.bin")});
  ASSERT_NO_FATAL_FAILURE(ExpectDevice("/dev/ttyUSB0"));
  const GuestResult app = guest_->Run("mkdir -p app && cd app && ln -sf /dev/ttyUSB0 COM1 && " +
                                          std::string("QT_QPA_PLATFORM=offscreen ") +
                                          VORN_APP_HOST + " " + InGuest("file.bin"),
                                      kGuestLimit);
  EXPECT_EQ(app.status, 0) << app.err;
  EXPECT_EQ(target.Wait(kGuestLimit), 0) << testing_support::ReadText(X("target.err"));
  ExpectWholeFile(testing_support::ReadText(X("target.out")));
}

// Unplugged mid-download, the window shows its lost-line box, naming the port and how far
// the download got.
TEST_F(GuestWindow, ShowsTheLostLineOnUnplug) {
  PatternFile(X("big.bin"), 8 * 1024 * 1024);
  ChildProcess target;
  StartHost(target, "target",
            {kTarget, "--device", guest_->Pty("ftdi1"), "--probe-until-answered", "--json",
             "--timeout", "5", "--expect", X("big.bin")});
  ASSERT_NO_FATAL_FAILURE(ExpectDevice("/dev/ttyUSB0"));
  const int app = guest_->Begin(
      "mkdir -p lost && cd lost && ln -sf /dev/ttyUSB0 COM1 && rm -f app.pid || exit 1\n" +
          Background(
              std::string("QT_QPA_PLATFORM=offscreen ") + VORN_APP_HOST + " " + InGuest("big.bin"),
              "app.pid"),
      kGuestLimit);
  ASSERT_EQ(guest_->Run(AwaitWritten("/x/lost/app.pid", 64 * 1024), kGuestLimit).status, 0);
  guest_->UnplugAdapter("ftdi1");
  const GuestResult ended = guest_->Await(app);
  guest_->PlugAdapter("ftdi1", "VORNFT01");
  EXPECT_EQ(ended.status, 1) << "a box was shown";
  EXPECT_NE(ended.err.find("message box: Lost the connection to COM1.\nThe download stopped at "),
            std::string::npos)
      << ended.err;
  target.Signal(SIGTERM);
  target.Wait(kGuestLimit);
}

// The Port Setting dialog's list, opened from the main window, names the adapters by id.
TEST_F(GuestWindow, PortSettingListsByIdNames) {
  ASSERT_NO_FATAL_FAILURE(ExpectDevice(kFtdi1ById));
  // COM1 leads to a node with no UART behind it, so that the window's first connect touches
  // neither the console nor a line of the other tests.
  const GuestResult listed =
      guest_->Run("mkdir -p ports && cd ports && ln -sf /dev/ttyS3 COM1 && " +
                      std::string("QT_QPA_PLATFORM=offscreen ") + VORN_PORT_LIST,
                  kGuestLimit);
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_NE(listed.out.find(kFtdi1ById + "\n"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find(kAcmById + "\n"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("/dev/ttyS1\n"), std::string::npos) << listed.out;
}

#endif  // VORN_APP_HOST

}  // namespace
}  // namespace vorn::guesttest
