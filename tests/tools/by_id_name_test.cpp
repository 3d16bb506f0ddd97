// The by-id name of a device, from links a test makes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/serial_list.h"
#include "os/tools_os.h"
#include "support/temp_dir.h"

namespace vorn::tools {
namespace {

namespace fs = std::filesystem;

// A folder laid out as udev does: devices, and by-id links to them relative to the folder.
class ByIdFolder : public testing::Test {
 protected:
  ByIdFolder() {
    // byId_ is the deepest folder, so this one call also makes dev_ and "serial" above it.
    fs::create_directories(byId_);
    // Empty regular files stand in for the device nodes, so no hardware or special rights are
    // needed.
    for (const char* device : {"ttyUSB0", "ttyUSB1", "ttyACM0"}) std::ofstream(Dev(device));
    fs::create_symlink("../../ttyUSB0", byId_ / "usb-FTDI_FT232R_A1-if00-port0");
    // B7 is made before A3, so the order of creation differs from the order by name that
    // TwoLinksGiveTheFirstByName expects.
    fs::create_symlink("../../ttyACM0", byId_ / "usb-Maker_Board_B7-if00");
    fs::create_symlink("../../ttyACM0", byId_ / "usb-Maker_Board_A3-if00");
    fs::create_symlink("../../ttyUSB9", byId_ / "usb-Gone_C1-if00-port0");  // left dangling
  }
  std::string Dev(const std::string& name) const { return (dev_ / name).string(); }

  // Members are initialized in the order declared: dev_ and byId_ are built from work_, so it must
  // stay first.
  testing_support::TempDir work_;
  fs::path dev_ = work_.Path() / "dev";
  fs::path byId_ = dev_ / "serial" / "by-id";
};

TEST_F(ByIdFolder, NamesTheLinkThatLeadsToTheDevice) {
  EXPECT_EQ(ByIdName(Dev("ttyUSB0"), byId_.string()), "usb-FTDI_FT232R_A1-if00-port0");
}

// Three detours to one device: a symlink outside the folder, the by-id link itself and a path with
// ".." in it. Comparing the paths as text would miss all three.
TEST_F(ByIdFolder, FindsItWhicheverPathNamesTheDevice) {
  fs::create_symlink(Dev("ttyUSB0"), work_.Path() / "COM1");
  EXPECT_EQ(ByIdName((work_.Path() / "COM1").string(), byId_.string()),
            "usb-FTDI_FT232R_A1-if00-port0");
  EXPECT_EQ(ByIdName((byId_ / "usb-FTDI_FT232R_A1-if00-port0").string(), byId_.string()),
            "usb-FTDI_FT232R_A1-if00-port0");
  EXPECT_EQ(ByIdName((dev_ / "serial" / ".." / "ttyUSB0").string(), byId_.string()),
            "usb-FTDI_FT232R_A1-if00-port0");
}

TEST_F(ByIdFolder, TwoLinksGiveTheFirstByName) {
  EXPECT_EQ(ByIdName(Dev("ttyACM0"), byId_.string()), "usb-Maker_Board_A3-if00");
}

TEST_F(ByIdFolder, NoneWithoutALinkADeviceOrAFolder) {
  EXPECT_EQ(ByIdName(Dev("ttyUSB1"), byId_.string()), std::nullopt);
  // A link's text does lead to this name, but no file is there.
  EXPECT_EQ(ByIdName(Dev("ttyUSB9"), byId_.string()), std::nullopt);  // the dangling link's
  EXPECT_EQ(ByIdName(Dev("ttyUSB0"), (work_.Path() / "nowhere").string()), std::nullopt);
  EXPECT_EQ(ByIdName("", byId_.string()), std::nullopt);
}

}  // namespace
}  // namespace vorn::tools
