// The serial list, from recorded device data and from this machine's own sysfs. The device
// names below (/dev/ttyS0 among them) are texts of a recorded machine: listed, never opened.
#include "common/serial_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "os/tools_os.h"
#include "recorded_udev.h"

namespace vorn::tools {
namespace {

namespace fs = std::filesystem;

// --- the serial list, from recorded device data -----------------------------------------

std::vector<SerialDeviceEntry> RecordedMachine() {
  testing_support::RecordedDeviceDatabase database(
      testing_support::ReadRecordings(VORN_SOURCE_DIR "/tests/tools/data/udev"));
  return SerialDevicesIn(database);
}

// Placeholder 8250 ports and virtual ttys are left out; the rest is sorted by path, with the
// nearest USB device's ids and strings (not the root hub's) and the module's driver name.
TEST(SerialList, RecordedMachineListsEachPortWithWhatItSaysItIs) {
  EXPECT_EQ(FormatSerialDevices(RecordedMachine()),
            "/dev/ttyACM0  cdc_acm\n"
            "  usb id         2e8a:000a\n"
            "  maker          Raspberry Pi\n"
            "  product        Pico\n"
            "  serial number  E660583883524B2A\n"
            "  by-id          /dev/serial/by-id/usb-Raspberry_Pi_Pico_E660583883524B2A-if00\n"
            "  by-path        /dev/serial/by-path/pci-0000:00:14.0-usb-0:7:1.0\n"
            "/dev/ttyS0  serial\n"
            "/dev/ttyUSB0  ftdi_sio\n"
            "  usb id         0403:6001\n"
            "  maker          FTDI\n"
            "  product        FT232R USB UART\n"
            "  serial number  A50285BI\n"
            "  by-id          /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0\n"
            "  by-path        /dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0\n"
            "  latency timer  16 ms: each request can wait that long in the adapter; vorn asks "
            "the driver for 1 ms while the port is open, and vorn's udev rule makes 1 ms the "
            "adapter's default\n"
            "/dev/ttyUSB1  ftdi_sio\n"
            "  usb id         0403:6010\n"
            "  maker          FTDI\n"
            "  product        Dual RS232-HS\n"
            "  by-id          /dev/serial/by-id/usb-FTDI_Dual_RS232-HS-if01-port0\n"
            "  by-path        /dev/serial/by-path/pci-0000:00:14.0-usb-0:3:1.1-port0\n"
            "  latency timer  1 ms\n"
            "/dev/ttyUSB2  cp210x\n"
            "  usb id         10c4:ea60\n"
            "  maker          Silicon Labs\n"
            "  product        CP2102 USB to UART Bridge Controller\n"
            "  serial number  0001\n"
            "  by-id          /dev/serial/by-id/"
            "usb-Silicon_Labs_CP2102_USB_to_UART_Bridge_Controller_0001-if00-port0\n"
            "  by-path        /dev/serial/by-path/pci-0000:00:14.0-usb-0:4:1.0-port0\n"
            "/dev/ttyUSB3  ch341\n"
            "  usb id         1a86:7523\n"
            "  product        USB Serial\n"
            "  by-id          /dev/serial/by-id/usb-1a86_USB_Serial-if00-port0\n"
            "  by-path        /dev/serial/by-path/pci-0000:00:14.0-usb-0:5:1.0-port0\n"
            "/dev/ttyUSB4  pl2303\n"
            "  usb id         067b:2303\n"
            "  maker          Prolific Technology Inc.\n"
            "  product        USB-Serial Controller\n"
            "  by-id          /dev/serial/by-id/"
            "usb-Prolific_Technology_Inc._USB-Serial_Controller-if00-port0\n"
            "  by-path        /dev/serial/by-path/pci-0000:00:14.0-usb-0:6:1.0-port0\n");
}

TEST(SerialList, JsonHasEveryFieldForEveryDeviceAndNullForWhatIsUnknown) {
  std::vector<SerialDeviceEntry> all = RecordedMachine();
  ASSERT_EQ(all.size(), 7u);
  std::vector<SerialDeviceEntry> two = {all[1], all[2]};  // ttyS0, ttyUSB0
  two[1].product = "Quote\" and \\ back";
  EXPECT_EQ(FormatSerialDevicesJson(two),
            "[\n"
            " {\"path\": \"/dev/ttyS0\", \"by_id\": [], \"by_path\": [], \"driver\": \"serial\", "
            "\"vendor_id\": null, \"product_id\": null, \"manufacturer\": null, \"product\": null, "
            "\"serial\": null, \"latency_timer_ms\": null},\n"
            " {\"path\": \"/dev/ttyUSB0\", "
            "\"by_id\": [\"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0\"], "
            "\"by_path\": [\"/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0\"], "
            "\"driver\": \"ftdi_sio\", \"vendor_id\": \"0403\", \"product_id\": \"6001\", "
            "\"manufacturer\": \"FTDI\", \"product\": \"Quote\\\" and \\\\ back\", "
            "\"serial\": \"A50285BI\", \"latency_timer_ms\": 16}\n"
            "]\n");
  EXPECT_EQ(FormatSerialDevicesJson({}), "[]\n");
}

// The database of this machine, through libudev, against sysfs itself: every tty is there
// with its node, and those with a device behind them have parents. Nothing is opened.
TEST(SystemDeviceDatabase, HasEveryTtyOfSysfsWithItsNode) {
  std::map<std::string, tools::TtyRecord> byName;
  for (auto& tty : SystemDeviceDatabase()->Ttys()) byName[tty.tty.sysName] = tty;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/sys/class/tty", error)) {
    const std::string name = entry.path().filename().string();
    ASSERT_EQ(byName.count(name), 1u) << name;
    EXPECT_EQ(byName[name].devNode, "/dev/" + name);
    EXPECT_EQ(byName[name].tty.subsystem, "tty");
    EXPECT_EQ(byName[name].parents.empty(), !fs::exists(entry.path() / "device", error)) << name;
  }
}

}  // namespace
}  // namespace vorn::tools
