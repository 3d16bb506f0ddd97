// Real unplugs in the guest: QEMU's device_del of the FTDI chip and the CDC-ACM gadget's
// device taken off the USB bus (deauthorized). vorn-serve ends with its hang-up status; with --wait
// and a target that asks again, the download goes on when the device is back and ends complete; a
// station counts such a board as one whole download; and a --wait on a by-id name follows its
// adapter to the ttyUSBn it comes back as.
#include <signal.h>

#include <fstream>

#include "guest_test.h"
#include "tools/json_value.h"

namespace vorn::guesttest {
namespace {

using testing_support::ParseJson;
using tool_test::kServe;
using tool_test::kTarget;

constexpr std::size_t kFileSize = 2 * 1024 * 1024;
constexpr std::size_t kUnderWay = 128 * 1024;  // written by vorn-serve before the unplug

// One way to pull each device out and put it back.
struct Unplug {
  std::string name;
  std::string device;
  bool gadget;
};

void PrintTo(const Unplug& u, std::ostream* os) {
  *os << u.name;
}

const Unplug kFtdi{"ftdi_sio", "/dev/ttyUSB0", false};
const Unplug kAcm{"cdc_acm", "/dev/ttyACM0", true};

class UnplugTest : public GuestTest, public testing::WithParamInterface<Unplug> {
 protected:
  void TearDown() override {
    host_.Signal(SIGTERM);
    host_.Wait(10s);
  }

  // The target at the device's far end: on this side for the FTDI chip, on the gadget's
  // ttyGS0 in the guest for cdc_acm; it asks again for a missing reply when asked to.
  void StartTarget(bool retrying) {
    std::vector<std::string> args = {"--probe-until-answered", "--json"};
    if (retrying) args.insert(args.end(), {"--retries", "60", "--timeout", "1"});
    if (GetParam().gadget) {
      std::string line = kTarget + " --device /dev/ttyGS0 --expect " + InGuest("file.bin");
      for (const auto& a : args) line += " " + a;
      guestTarget_ = guest_->Begin(line, kGuestLimit);
      return;
    }
    args.insert(args.begin(),
                {kTarget, "--device", guest_->Pty("ftdi1"), "--expect", X("file.bin")});
    StartHost(host_, "target", args);
  }
  GuestResult TargetResult() {
    if (GetParam().gadget) return guest_->Await(guestTarget_);
    GuestResult r;
    r.status = host_.Wait(kGuestLimit);
    r.out = testing_support::ReadText(X("target.out"));
    r.err = testing_support::ReadText(X("target.err"));
    return r;
  }

  // The gadget's device on the host's side of dummy_hcd is taken off and given back by its
  // authorized attribute: cdc_acm's disconnect, and the gadget's serial function
  // deconfigured, as on an unplug. (Emptying the gadget's UDC after traffic could leave the
  // writer hanging in this kernel under TCG.)
  static std::string Authorize(int on) {
    return "for d in /sys/bus/usb/devices/*; do [ \"$(cat $d/product 2>/dev/null)\" = "
           "'vorn gadget' ] && echo " +
           std::to_string(on) + " > $d/authorized; done; true";
  }
  void PullOut() {
    if (GetParam().gadget) {
      ASSERT_EQ(guest_->Run("echo vorn unplug > /dev/kmsg; " + Authorize(0), 10s).status, 0);
    } else {
      guest_->UnplugAdapter("ftdi1");
    }
  }
  void PutBack() {
    if (GetParam().gadget) {
      ASSERT_EQ(guest_->Run(Authorize(1), 10s).status, 0);
    } else {
      guest_->PlugAdapter("ftdi1", "VORNFT01");
    }
  }

  // vorn-serve in the guest with args, started in the background; it is under way once it
  // has written kUnderWay bytes. Its pid is in /x/serve.pid.
  int StartServe(const std::string& args) {
    guest_->Run("rm -f serve.pid", 10s);
    const int id =
        guest_->Begin(Background(kServe + " " + args + " " + InGuest("file.bin"), "serve.pid") +
                          "\nstatus=$?; echo vorn-serve ended > /dev/kmsg; exit $status",
                      kGuestLimit);
    EXPECT_EQ(guest_->Run(AwaitWritten("serve.pid", kUnderWay), kGuestLimit).status, 0)
        << "the download did not get under way";
    return id;
  }

  ChildProcess host_;
  int guestTarget_ = 0;
};

// The kernel's time between the disconnect and vorn-serve's end, from its log.
double HangUpSeconds(const std::string& dmesg) {
  double disconnect = -1, ended = -1;
  std::istringstream lines(dmesg);
  for (std::string line; std::getline(lines, line);) {
    double at = 0;
    if (std::sscanf(line.c_str(), "[%lf]", &at) != 1) continue;
    if ((line.find("USB disconnect") != std::string::npos ||
         line.find("vorn unplug") != std::string::npos) &&
        disconnect < 0) {
      disconnect = at;
    }
    if (line.find("vorn-serve ended") != std::string::npos) ended = at;
  }
  return disconnect >= 0 && ended >= 0 ? ended - disconnect : -1;
}

TEST_P(UnplugTest, ServeEndsWithItsHangUpStatus) {
  PatternFile(X("file.bin"), kFileSize);
  StartTarget(false);
  ASSERT_NO_FATAL_FAILURE(ExpectDevice(GetParam().device));
  guest_->Run("dmesg -c > /dev/null", 10s);
  const int serve = StartServe("--device " + GetParam().device);
  ASSERT_NO_FATAL_FAILURE(PullOut());
  const GuestResult served = guest_->Await(serve);
  const std::string dmesg = guest_->Run("dmesg", 10s).out;
  ASSERT_NO_FATAL_FAILURE(PutBack());
  EXPECT_EQ(served.status, 4) << served.err;
  EXPECT_NE(served.err.find("hung up"), std::string::npos) << served.err;
  const double seconds = HangUpSeconds(dmesg);
  EXPECT_GE(seconds, 0) << dmesg;
  RecordProperty("hang_up_ms", std::to_string(static_cast<int>(seconds * 1000)));
  std::printf("%s: the hang-up reached vorn-serve %.0f ms after the disconnect\n",
              GetParam().name.c_str(), seconds * 1000);
  if (GetParam().gadget) TargetResult();
  ASSERT_NO_FATAL_FAILURE(ExpectDevice(GetParam().device));
}

TEST_P(UnplugTest, WaitResumesWhenTheDeviceIsBack) {
  PatternFile(X("file.bin"), kFileSize);
  StartTarget(true);
  ASSERT_NO_FATAL_FAILURE(ExpectDevice(GetParam().device));
  const int serve = StartServe("--wait --require-complete --device " + GetParam().device);
  ASSERT_NO_FATAL_FAILURE(PullOut());
  ASSERT_NO_FATAL_FAILURE(ExpectNoDevice(GetParam().device));
  std::this_thread::sleep_for(1s);
  ASSERT_NO_FATAL_FAILURE(PutBack());
  const GuestResult served = guest_->Await(serve);
  const GuestResult targeted = TargetResult();
  EXPECT_EQ(served.status, 0) << served.err;
  EXPECT_EQ(targeted.status, 0) << targeted.err;
  const auto result = ParseJson(targeted.out);
  ASSERT_TRUE(result) << targeted.out;
  EXPECT_EQ((*result)["mismatches"].number, 0);
  EXPECT_GE((*result)["retries"].number, 1) << targeted.out;
}

// A station's board unplugged mid-download and plugged back is one download, complete.
TEST_P(UnplugTest, StationCountsAResumedBoardOnce) {
  PatternFile(X("file.bin"), kFileSize);
  StartTarget(true);
  ASSERT_NO_FATAL_FAILURE(ExpectDevice(GetParam().device));
  guest_->Run("rm -f station.log", 10s);
  const int serve =
      StartServe("--station --log " + InGuest("station.log") + " --device " + GetParam().device);
  ASSERT_NO_FATAL_FAILURE(PullOut());
  ASSERT_NO_FATAL_FAILURE(ExpectNoDevice(GetParam().device));
  std::this_thread::sleep_for(1s);
  ASSERT_NO_FATAL_FAILURE(PutBack());
  const GuestResult targeted = TargetResult();
  EXPECT_EQ(targeted.status, 0) << targeted.err;
  guest_->Run("kill -INT $(cat serve.pid)", 10s);
  const GuestResult served = guest_->Await(serve);
  EXPECT_EQ(served.status, 0) << served.err;
  int ended = 0, failed = 0;
  std::ifstream log(X("station.log"));
  for (std::string line; std::getline(log, line);) {
    const auto record = ParseJson(line);
    ASSERT_TRUE(record) << line;
    const std::string event = (*record)["event"].text;
    if (event == "ended") {
      ++ended;
      EXPECT_EQ((*record)["covered"].number, kFileSize) << line;
      EXPECT_EQ((*record)["missing"].number, 0) << line;
      EXPECT_EQ((*record)["download"].number, 1) << line;
    }
    if (event == "failed") ++failed;
  }
  EXPECT_EQ(ended, 1) << testing_support::ReadText(X("station.log"));
  EXPECT_EQ(failed, 0) << testing_support::ReadText(X("station.log"));
}

INSTANTIATE_TEST_SUITE_P(Guest, UnplugTest, testing::Values(kFtdi, kAcm),
                         [](const testing::TestParamInfo<Unplug>& p) { return p.param.name; });

using ById = GuestTest;

// The first adapter is pulled out mid-download, a second one takes ttyUSB0, the first comes
// back as ttyUSB1: the --wait on the first one's by-id name follows it there.
TEST_F(ById, WaitFollowsTheAdapter) {
  PatternFile(X("file.bin"), kFileSize);
  ChildProcess target;
  StartHost(target, "target",
            {kTarget, "--device", guest_->Pty("ftdi1"), "--expect", X("file.bin"),
             "--probe-until-answered", "--json", "--retries", "60", "--timeout", "1"});
  ASSERT_NO_FATAL_FAILURE(ExpectDevice(kFtdi1ById));
  guest_->Run("rm -f serve.pid", 10s);
  const int serve = guest_->Begin(Background(kServe + " --wait --require-complete --device " +
                                                 kFtdi1ById + " " + InGuest("file.bin"),
                                             "serve.pid"),
                                  kGuestLimit);
  ASSERT_EQ(guest_->Run(AwaitWritten("serve.pid", kUnderWay), kGuestLimit).status, 0);
  guest_->UnplugAdapter("ftdi1");
  ASSERT_NO_FATAL_FAILURE(ExpectNoDevice(kFtdi1ById));
  guest_->PlugAdapter("ftdi2", "VORNFT02");
  ASSERT_NO_FATAL_FAILURE(ExpectDevice(kFtdi2ById));
  EXPECT_EQ(guest_->Run("readlink " + kFtdi2ById, 10s).out, "../../ttyUSB0\n");
  guest_->PlugAdapter("ftdi1", "VORNFT01");
  const GuestResult served = guest_->Await(serve);
  EXPECT_EQ(served.status, 0) << served.err;
  EXPECT_NE(served.err.find("ttyUSB1"), std::string::npos) << served.err;
  EXPECT_EQ(target.Wait(kGuestLimit), 0) << testing_support::ReadText(X("target.err"));
  // Back as the other tests find it: the first adapter alone, at ttyUSB0.
  guest_->UnplugAdapter("ftdi2");
  guest_->UnplugAdapter("ftdi1");
  ASSERT_NO_FATAL_FAILURE(ExpectNoDevice(kFtdi1ById));
  guest_->PlugAdapter("ftdi1", "VORNFT01");
  ASSERT_NO_FATAL_FAILURE(ExpectDevice("/dev/ttyUSB0"));
}

}  // namespace
}  // namespace vorn::guesttest
