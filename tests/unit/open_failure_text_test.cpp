// The reasons given for a port that did not open, for the application's box and vorn-serve.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "os/os.h"
#include "os/serial_device.h"
#include "serial/line_settings.h"
#include "serial/serial_port.h"
#include "support/temp_dir.h"

namespace vorn {
namespace {

// Checks the words a user reads when a port does not open, from the low-level reason to the
// finished message. Cause builds the error a failing step would hand over, OpenFailureText wraps
// it with the port's name and settings, and the result is compared whole, hint included. Separate
// tests pin the parts underneath: the permission hint chosen by a file's group, the rule an
// impossible line breaks, and the path a COM name stands for. Relative names depend on the working
// directory, so tests that use them first enter a temporary one. The error codes are passed in, so
// no real device has to fail.
struct FailureCase {
  std::string name;
  std::string device;
  Failure failure;
  // An errno value, or 0 for the failures that come with no system error.
  int error;
  std::string text;
};

class OpenFailureTexts : public testing::TestWithParam<FailureCase> {
 protected:
  // ./COM1 exists here, ./COM2 does not.
  OpenFailureTexts() { std::filesystem::create_symlink("/nonexistent/vorn-device", "COM1"); }
  // Initialised before the constructor's body runs, so the directory is already entered when the
  // relative link COM1 is made.
  testing_support::TempDir work_{testing_support::TempDir::kEnter};
};

// What the failing step says: for an open, the system driver's reason for the device it tried.
Error Cause(Failure failure, int error, const std::string& device) {
  // Other failures carry an empty text, so all the wording expected for them has to come from
  // OpenFailureText.
  if (failure != Failure::kOpen) return Error(failure, error, "");
  // The name is resolved first, so the reason concerns the path really tried: /dev/ttyS1 for COM2,
  // ./COM1 for COM1.
  return Error(failure, error,
               platform::DeviceOpenErrorText(error, platform::DevicePathForName(device)));
}

TEST_P(OpenFailureTexts, SayWhichDeviceAndWhy) {
  const FailureCase& c = GetParam();
  // The default settings go in for every case, which is why SpeedZero expects the speed text
  // "115200" to be quoted: the failure kind selects the message, not the value.
  EXPECT_EQ(OpenFailureText(c.device, DefaultPortSettings(), Cause(c.failure, c.error, c.device)),
            c.text);
}

std::string UserName() {
  // Returned as a std::string, a copy that a later getpwuid call cannot overwrite.
  return getpwuid(geteuid())->pw_name;
}

// /dev/ttyUSB0 is absent here: the hint cannot name its group.
const std::string kDialoutHint =
    "\nhint: serial devices usually belong to the dialout group; add yourself with 'sudo "
    "usermod -aG dialout " +
    UserName() + "' and log in again";

// COM2 has no link in the directory and becomes /dev/ttyS1, one less than its number. The
// 5000-character name exceeds 4096, so only its first 64 characters are quoted.
INSTANTIATE_TEST_SUITE_P(
    Cases, OpenFailureTexts,
    testing::Values(
        FailureCase{"PermissionDenied", "/dev/ttyUSB0", Failure::kOpen, EACCES,
                    std::string("cannot open /dev/ttyUSB0: Permission denied") + kDialoutHint},
        FailureCase{
            "NotPermitted", "/dev/ttyUSB0", Failure::kOpen, EPERM,
            std::string("cannot open /dev/ttyUSB0: Operation not permitted") + kDialoutHint},
        FailureCase{"Held", "/dev/ttyUSB0", Failure::kOpen, EBUSY,
                    "cannot open /dev/ttyUSB0: it is in use by another program"},
        FailureCase{"NotATerminal", "/tmp/file", Failure::kOpen, ENOTTY,
                    "cannot open /tmp/file: it is not a serial device"},
        FailureCase{"MissingFallsThroughToTtyS", "COM2", Failure::kOpen, ENOENT,
                    "cannot open COM2 (/dev/ttyS1): No such file or directory"},
        FailureCase{"LastComPort", "COM4", Failure::kOpen, ENOENT,
                    "cannot open COM4 (/dev/ttyS3): No such file or directory"},
        FailureCase{"LinkToNowhere", "COM1", Failure::kOpen, ENOENT,
                    "cannot open COM1 (./COM1 -> /nonexistent/vorn-device): no such device"},
        FailureCase{"SettingsRefused", "/dev/ttyS0", Failure::kLineSettings, 0,
                    "/dev/ttyS0 does not take the line settings: 115200 bit/s, 8 data bits, "
                    "parity None, 1 stop bits"},
        FailureCase{"SpeedZero", "COM1", Failure::kSpeed, 0,
                    "cannot open COM1 (./COM1 -> /nonexistent/vorn-device): the speed \"115200\" "
                    "is no number from 1 to 2147483647 bit/s"},
        FailureCase{"NameTooLong", std::string(5000, 'x'), Failure::kName, 0,
                    "cannot open the port: its name is longer than 4096 characters (" +
                        std::string(64, 'x') + "...)"},
        FailureCase{"WatcherNotStarted", "COM1", Failure::kThread, 0,
                    "cannot watch COM1 (./COM1 -> /nonexistent/vorn-device): the watcher thread "
                    "did not start"}),
    [](const testing::TestParamInfo<FailureCase>& p) { return p.param.name; });

// The hint names the user by name, never a literal $USER. Only a serial group (dialout,
// uucp) is one to join; for any other the owner and mode are told.
struct HintCase {
  // Also serves as the test's name suffix, so it must hold only characters gtest accepts there.
  const char* group;
  bool join;
};

class PermissionHint : public testing::TestWithParam<HintCase> {};

// An ordinary file with the wanted group stands for the device, so the hint can be checked without
// hardware.
TEST_P(PermissionHint, JoinsOnlySerialGroupsElseTellsOwnerAndMode) {
  testing_support::TempDir work(testing_support::TempDir::kEnter);
  std::ofstream("device") << "stands in for a device";
  const group* wanted = getgrnam(GetParam().group);
  // An ordinary user can give a file only to a group they belong to; a missing group or a refused
  // chown skips the case instead of failing it.
  if (!wanted || chown("device", geteuid(), wanted->gr_gid) != 0) {
    GTEST_SKIP() << "cannot give a file the group " << GetParam().group << " here";
  }
  // chmod is not subject to the umask, so the mode is exactly the -rw-rw---- expected below.
  ASSERT_EQ(chmod("device", 0660), 0);
  // The hint is expected to give the full path although the relative name "device" is passed in.
  const std::string named = std::filesystem::absolute("device").string();
  const std::string group = GetParam().group;
  const std::string hint =
      GetParam().join
          ? named + " belongs to the group " + group + "; add yourself with 'sudo usermod -aG " +
                group + " " + UserName() + "' and log in again"
          : named + " is owned by " + UserName() + ", group " + group +
                ", mode -rw-rw----: a udev rule can give a serial device the group dialout "
                "(GROUP=\"dialout\")";
  EXPECT_EQ(platform::DeviceOpenErrorText(EACCES, "device"), "Permission denied\nhint: " + hint);
}

INSTANTIATE_TEST_SUITE_P(Groups, PermissionHint,
                         testing::Values(HintCase{"dialout", true}, HintCase{"uucp", true},
                                         HintCase{"tty", false}, HintCase{"root", false}),
                         [](const testing::TestParamInfo<HintCase>& p) {
                           return std::string(p.param.group);
                         });

TEST(OpenFailureText, AnEmptySettingIsShownAsEmptyQuotes) {
  PortSettings s = DefaultPortSettings();
  s.m_DataBitsText.clear();
  // The error's own text is empty, so the second line is the broken rule added by OpenFailureText.
  // SettingsRefused above, with 8 data bits and 1 stop bit, breaks none and gets no such line.
  EXPECT_EQ(OpenFailureText("/dev/ttyUSB0", s, Error(Failure::kLineSettings, "")),
            "/dev/ttyUSB0 does not take the line settings: 115200 bit/s, \"\" data bits, parity "
            "None, 1 stop bits\na line has 5 to 8 data bits");
}

TEST(LineRule, ImpossibleLinesAreNamed) {
  const struct {
    const char* dataBits;
    const char* stopBits;
    // Empty when the combination is possible.
    const char* rule;
  } cases[] = {{"8", "1", ""},
               {"5", "1.5", ""},
               {"7", "2", ""},
               {"4", "1", "a line has 5 to 8 data bits"},
               {"9", "1", "a line has 5 to 8 data bits"},
               {"8", "1.5", "1.5 stop bits go only with 5 data bits"},
               {"6", "1.5", "1.5 stop bits go only with 5 data bits"},
               {"5", "2", "2 stop bits do not go with 5 data bits"}};
  for (const auto& c : cases) {
    EXPECT_EQ(BrokenLineRule(c.dataBits, c.stopBits), c.rule) << c.dataBits << " " << c.stopBits;
  }
}

// The path each port name opens. Only the working directory is looked at (lstat): no device
// is opened to tell.
TEST(DevicePath, ComNamesMapToTheirLinkHereElseToTtyS) {
  testing_support::TempDir work(testing_support::TempDir::kEnter);
  std::filesystem::create_symlink("/nonexistent/vorn-device", "COM1");  // to nowhere: it counts
  // The temporary stream closes at the end of this statement, so the file exists before the names
  // are looked up.
  std::ofstream("COM3") << "any file counts";
  // Without a file here, COMn becomes ttyS(n-1), so COM12 gives /dev/ttyS11. COM0, lower-case
  // com1, paths and the empty name come back unchanged.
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
    // The quotes keep the empty name visible in a failure message.
    EXPECT_EQ(platform::DevicePathForName(name), path) << "'" << name << "'";
  }
}

}  // namespace
}  // namespace vorn
