// The Win32 platform pieces that need no serial line: port names, the check that a name is
// a device, socket start-up.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/serial_device.h"
#include "platform/socket_startup.h"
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

TEST(SerialDriverWin32, RefusesWhatIsNoDevice) {
  testing_support::TempDir dir;
  std::string file = dir.File("not-a-port");
  std::ofstream(file) << "data";
  int error = -1;
  EXPECT_EQ(platform::SystemSerialDriver().Open(file, &error), nullptr);
  EXPECT_NE(error, 0);
  error = -1;
  EXPECT_EQ(platform::SystemSerialDriver().Open(dir.File("missing"), &error), nullptr);
  EXPECT_NE(error, 0);
}

TEST(SocketStartupWin32, StartsWindowsSockets) {
  EXPECT_TRUE(platform::AfxSocketInit());
  EXPECT_TRUE(platform::AfxSocketInit());  // a second call finds them started
}

}  // namespace
}  // namespace vorn
