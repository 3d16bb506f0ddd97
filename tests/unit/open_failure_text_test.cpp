// The reasons given for a port that did not open, for the application's box and vorn-serve.
#include "serial/open_failure_text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "platform/serial_device.h"
#include "support/temp_dir.h"

namespace vorn {
namespace {

struct FailureCase {
  std::string name;
  std::string device;
  OpenFailure failure;
  int error;
  std::string text;
};

class OpenFailureTexts : public testing::TestWithParam<FailureCase> {
 protected:
  // ./COM1 exists here, ./COM2 does not.
  OpenFailureTexts() { std::filesystem::create_symlink("/nonexistent/vorn-device", "COM1"); }
  testing_support::TempDir work_{testing_support::TempDir::kEnter};
};

TEST_P(OpenFailureTexts, SayWhichDeviceAndWhy) {
  const FailureCase& c = GetParam();
  EXPECT_EQ(OpenFailureText(c.device, DefaultPortSettings(), c.failure, c.error), c.text);
}

const char* const kDialoutHint =
    "\nhint: serial devices belong to the dialout group; add yourself with 'sudo usermod -aG "
    "dialout $USER' and log in again";

INSTANTIATE_TEST_SUITE_P(
    Cases, OpenFailureTexts,
    testing::Values(
        FailureCase{"PermissionDenied", "/dev/ttyUSB0", OpenFailure::kDevice, EACCES,
                    std::string("cannot open /dev/ttyUSB0: Permission denied") + kDialoutHint},
        FailureCase{
            "NotPermitted", "/dev/ttyUSB0", OpenFailure::kDevice, EPERM,
            std::string("cannot open /dev/ttyUSB0: Operation not permitted") + kDialoutHint},
        FailureCase{"Held", "/dev/ttyUSB0", OpenFailure::kDevice, EBUSY,
                    "cannot open /dev/ttyUSB0: it is in use by another program"},
        FailureCase{"NotATerminal", "/tmp/file", OpenFailure::kDevice, ENOTTY,
                    "cannot open /tmp/file: it is not a serial device"},
        FailureCase{"MissingFallsThroughToTtyS", "COM2", OpenFailure::kDevice, ENOENT,
                    "cannot open COM2 (/dev/ttyS1): No such file or directory"},
        FailureCase{"LastComPort", "COM4", OpenFailure::kDevice, ENOENT,
                    "cannot open COM4 (/dev/ttyS3): No such file or directory"},
        FailureCase{"LinkToNowhere", "COM1", OpenFailure::kDevice, ENOENT,
                    "cannot open COM1 (./COM1): No such file or directory"},
        FailureCase{"SettingsRefused", "/dev/ttyS0", OpenFailure::kSettings, 0,
                    "/dev/ttyS0 does not take the line settings: 115200 bit/s, 8 data bits, "
                    "parity None, 1 stop bits"},
        FailureCase{"SpeedZero", "COM1", OpenFailure::kSpeedZero, 0,
                    "cannot open COM1 (./COM1): the speed must be above 0"},
        FailureCase{"WatcherNotStarted", "COM1", OpenFailure::kWatcher, 0,
                    "cannot watch COM1 (./COM1): the watcher thread did not start"}),
    [](const testing::TestParamInfo<FailureCase>& p) { return p.param.name; });

// The path each port name opens. Only the working directory is looked at (lstat): no device
// is opened to tell.
TEST(DevicePath, ComNamesMapToTheirLinkHereElseToTtyS) {
  testing_support::TempDir work(testing_support::TempDir::kEnter);
  std::filesystem::create_symlink("/nonexistent/vorn-device", "COM1");  // to nowhere: it counts
  std::ofstream("COM3") << "any file counts";
  const std::pair<std::string, std::string> cases[] = {{"COM1", "./COM1"},
                                                       {"COM2", "/dev/ttyS1"},
                                                       {"COM3", "./COM3"},
                                                       {"COM4", "/dev/ttyS3"},
                                                       {"COM0", "COM0"},
                                                       {"COM5", "/dev/ttyS4"},
                                                       {"COM12", "/dev/ttyS11"},
                                                       {"com1", "com1"},
                                                       {"/dev/ttyUSB0", "/dev/ttyUSB0"},
                                                       {"./COM2", "./COM2"},
                                                       {"", ""}};
  for (const auto& [name, path] : cases) {
    EXPECT_EQ(platform::DevicePathForName(name), path) << "'" << name << "'";
  }
}

}  // namespace
}  // namespace vorn
