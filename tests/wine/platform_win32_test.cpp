// The Win32 platform pieces that need no serial line: port names, the check that a name is
// a device, files that are not regular, the texts of errors, socket start-up.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "app/vorn_app.h"
#include "os/comm_state_win32.h"
#include "os/os.h"
#include "os/serial_device.h"
#include "serial/line_settings.h"
#include "serial/serial_port.h"
#include "support/temp_dir.h"

namespace vorn {
namespace {

struct NameCase {
  const char* name;
  const char* path;
};

class DevicePath : public testing::TestWithParam<NameCase> {};

TEST_P(DevicePath, ComNamesGoThroughTheDeviceNamespace) {
  EXPECT_EQ(platform::DevicePathForName(GetParam().name), GetParam().path);
}

INSTANTIATE_TEST_SUITE_P(Names, DevicePath,
                         testing::Values(NameCase{"COM1", R"(\\.\COM1)"},
                                         NameCase{"COM4", R"(\\.\COM4)"},
                                         NameCase{"COM10", R"(\\.\COM10)"},
                                         NameCase{"COM256", R"(\\.\COM256)"},
                                         NameCase{"com3", R"(\\.\com3)"}, NameCase{"COM", "COM"},
                                         NameCase{"COMX", "COMX"}, NameCase{"COM1:", "COM1:"},
                                         NameCase{R"(\\.\COM7)", R"(\\.\COM7)"}, NameCase{"", ""}));

// A port that a re-enumerating adapter takes away for a moment is waited for; a wait or a
// read that fails as only a gone device's does ends the line, also when ClearCommError
// still succeeds.
TEST(SerialErrorsWin32, TransientErrorsAreMissingAndGoneErrorsEndTheLine) {
  for (long error : {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_DEV_NOT_EXIST,
                     ERROR_GEN_FAILURE, 433L, ERROR_DEVICE_NOT_CONNECTED}) {
    EXPECT_TRUE(platform::DeviceMissingError(static_cast<int>(error))) << error;
  }
  for (long error : {ERROR_ACCESS_DENIED, ERROR_INVALID_FUNCTION, ERROR_SHARING_VIOLATION}) {
    EXPECT_FALSE(platform::DeviceMissingError(static_cast<int>(error))) << error;
  }
  for (DWORD error :
       {ERROR_ACCESS_DENIED, ERROR_BAD_COMMAND, ERROR_DEVICE_NOT_CONNECTED, ERROR_DEV_NOT_EXIST}) {
    EXPECT_TRUE(platform::win32::GoneDeviceError(error)) << error;
  }
  for (long error : {ERROR_OPERATION_ABORTED, ERROR_IO_PENDING, ERROR_INVALID_PARAMETER}) {
    EXPECT_FALSE(platform::win32::GoneDeviceError(static_cast<DWORD>(error))) << error;
  }
}

// Line formats other than 8N1, which Wine's pty backend does not keep: the settings the port
// makes from the dialog's texts reach the system's record field by field, flow fields
// included, and the read-back judges what a driver did not take.
TEST(CommStateWin32, EveryLineFormatReachesTheSystemsRecord) {
  struct Format {
    const char *dataBits, *parity, *stopBits;
    int flow;
    BYTE byteSize, parityValue, stopValue;
  };
  const Format formats[] = {
      {"7", "Even", "1", 1, 7, platform::EVENPARITY, platform::ONESTOPBIT},
      {"5", "Odd", "1.5", 0, 5, platform::ODDPARITY, platform::ONE5STOPBITS},
      {"8", "Mark", "2", 2, 8, platform::MARKPARITY, platform::TWOSTOPBITS},
      {"6", "Space", "2", 3, 6, platform::SPACEPARITY, platform::TWOSTOPBITS}};
  for (const Format& f : formats) {
    ::DCB before{};
    before.DCBlength = sizeof before;
    before.fOutxCtsFlow = before.fOutxDsrFlow = before.fDsrSensitivity = 1;  // a terminal's
    before.fAbortOnError = 1;
    before.fDtrControl = DTR_CONTROL_HANDSHAKE;
    platform::DCB dcb = platform::win32::FromSystem(before);
    ApplyLineSettings(dcb, 9600, f.dataBits, f.parity, f.stopBits, f.flow);
    const ::DCB wanted = platform::win32::ToSystem(dcb, before);
    EXPECT_EQ(wanted.BaudRate, 9600u);
    EXPECT_EQ(wanted.ByteSize, f.byteSize) << f.dataBits;
    EXPECT_EQ(wanted.Parity, f.parityValue) << f.parity;
    EXPECT_EQ(wanted.StopBits, f.stopValue) << f.stopBits;
    EXPECT_EQ(wanted.fOutX, f.flow == 1 || f.flow == 3 ? 1u : 0u);
    EXPECT_EQ(wanted.fRtsControl, f.flow >= 2 ? platform::RTS_CONTROL_ENABLE : 0u);
    EXPECT_EQ(
        wanted.fOutxCtsFlow + wanted.fOutxDsrFlow + wanted.fDsrSensitivity + wanted.fAbortOnError,
        0u);
    EXPECT_EQ(wanted.fDtrControl, static_cast<::DWORD>(DTR_CONTROL_HANDSHAKE));  // kept as read
    EXPECT_TRUE(platform::win32::TookSettings(wanted, wanted));
    ::DCB dropped = wanted;
    dropped.Parity = platform::NOPARITY;  // a driver that set 8N1 whatever it was asked
    dropped.ByteSize = 8;
    EXPECT_FALSE(platform::win32::TookSettings(wanted, dropped)) << f.dataBits << f.parity;
  }
}

TEST(SerialDriverWin32, RefusesWhatIsNoDevice) {
  testing_support::TempDir dir;
  std::string file = dir.File("not-a-port");
  std::ofstream(file) << "data";
  for (const std::string& path : {file, dir.File("missing")}) {
    const Status opened = platform::SystemSerialDriver().Open(path);
    EXPECT_FALSE(opened) << path;
    EXPECT_NE(opened.System(), 0) << path;
  }
}

// Devices and pipes are told by their names, never opened: a missing port that were opened
// would fail as missing, not as a device.
struct NotRegularCase {
  const char* path;
  platform::FileKind kind;
};

class NotRegularFile : public testing::TestWithParam<NotRegularCase> {};

TEST_P(NotRegularFile, IsToldByItsNameWithoutOpening) {
  platform::RegularFile file;
  const Status opened = file.Open(GetParam().path);
  EXPECT_EQ(opened.What(), Failure::kNotRegular);
  EXPECT_EQ(opened.Why().Text(), platform::NotRegularReason(GetParam().kind));
  EXPECT_EQ(opened.System(), 0);
}

INSTANTIATE_TEST_SUITE_P(Names, NotRegularFile,
                         testing::Values(NotRegularCase{"NUL", platform::FileKind::kDevice},
                                         NotRegularCase{R"(\\.\COM300)",
                                                        platform::FileKind::kDevice},
                                         NotRegularCase{R"(\\.\pipe\vorn-no-such-pipe)",
                                                        platform::FileKind::kNamedPipe}));

TEST(RegularFileWin32, FilesInTheDeviceNamespaceAreFilesStill) {
  testing_support::TempDir dir;
  std::ofstream(dir.File("data.bin"), std::ios::binary) << "data";
  platform::RegularFile file;
  const Status opened = file.Open(R"(\\?\)" + dir.File("data.bin"));
  ASSERT_TRUE(opened.Ok()) << opened.System();
  EXPECT_EQ(file.ReportedSize(), 4u);
}

// The system's error numbers, as GetLastError gives them.
constexpr int kInvalidFunction = 1, kFileNotFound = 2, kAccessDenied = 5;

TEST(OpenErrorTextWin32, IsTheSystemsMessageOnOneLine) {
  const std::string text = platform::DeviceOpenErrorText(kFileNotFound);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
  EXPECT_NE(text.back(), ' ');
  // Without its full stop, as strerror's: vorn's text may follow ("...; served 0/10").
  EXPECT_NE(text.back(), '.') << text;
  EXPECT_NE(platform::SystemErrorText(kAccessDenied).back(), '.');
  EXPECT_EQ(text.find("system error"), std::string::npos) << text;
  EXPECT_EQ(
      OpenFailureText("COM12", DefaultPortSettings(), Error(Failure::kOpen, kFileNotFound, text)),
      R"(cannot open COM12 (\\.\COM12): )" + text);
}

TEST(OpenErrorTextWin32, NamesWhatTheCommonErrorsMean) {
  EXPECT_EQ(platform::DeviceOpenErrorText(kInvalidFunction), "it is not a serial device");
  const std::string denied = platform::DeviceOpenErrorText(kAccessDenied);
  EXPECT_NE(denied.find("\nhint: a port is refused so while another program has it open"),
            std::string::npos)
      << denied;
  EXPECT_GT(denied.find('\n'), 0u) << "the system's message comes first";
}

TEST(OpenErrorTextWin32, AnErrorWithoutAMessageIsNamedByItsNumber) {
  EXPECT_EQ(platform::DeviceOpenErrorText(0x2000ABCD), "system error 536914893");
}

TEST(SocketStartupWin32, StartsWindowsSockets) {
  EXPECT_TRUE(app::AfxSocketInit());
  EXPECT_TRUE(app::AfxSocketInit());  // a second call finds them started
}

}  // namespace
}  // namespace vorn
