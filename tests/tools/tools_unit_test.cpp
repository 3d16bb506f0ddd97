// The tools' pure parts: command lines, the settings they resolve, report texts, and the
// device list from a sysfs tree made here.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "common/serial_list.h"
#include "serve/progress_line.h"
#include "serve/serve_line.h"
#include "serve/serve_options.h"
#include "support/temp_dir.h"
#include "target/result_text.h"
#include "target/target_options.h"

namespace vorn::tools {
namespace {

namespace fs = std::filesystem;

class TempDir : public testing::Test {
 protected:
  void Write(const fs::path& path, const std::string& text) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
  }
  testing_support::TempDir work_{testing_support::TempDir::kEnter};
  const fs::path& dir_ = work_.Path();
};

TEST(ParseServeArgs, TakesEveryOptionInBothSpellings) {
  ServeCommandLine line = ParseServeArgs(
      {"--device", "/dev/ttyUSB0", "--speed=9600", "--data-bits", "7", "--parity", "even",
       "--stop-bits", "1.5", "--flow=xonrts", "--idle-timeout", "2.5", "-q", "image.bin"});
  ASSERT_EQ(line.command, ServeCommand::kServe) << line.error;
  const ServeOptions& o = line.options;
  EXPECT_EQ(o.file, "image.bin");
  EXPECT_EQ(o.device, "/dev/ttyUSB0");
  EXPECT_EQ(o.speed, 9600u);
  EXPECT_EQ(o.dataBits, "7");
  EXPECT_EQ(o.parity, "Even");
  EXPECT_EQ(o.stopBits, "1.5");
  EXPECT_EQ(o.flow, 3);
  EXPECT_EQ(o.idleTimeout, 2.5);
  EXPECT_TRUE(o.quiet);
}

TEST(ParseServeArgs, CommandsThatNeedNoFile) {
  EXPECT_EQ(ParseServeArgs({"--list"}).command, ServeCommand::kList);
  EXPECT_EQ(ParseServeArgs({"--version"}).command, ServeCommand::kVersion);
  EXPECT_EQ(ParseServeArgs({"--bogus", "--help"}).command, ServeCommand::kBadUsage);
  EXPECT_EQ(ParseServeArgs({"x", "--help"}).command, ServeCommand::kHelp);
  ServeCommandLine dashed = ParseServeArgs({"--", "--odd-name"});
  EXPECT_EQ(dashed.options.file, "--odd-name");
}

struct FlowCase {
  const char* name;
  int index;
};

class ServeFlow : public testing::TestWithParam<FlowCase> {};

TEST_P(ServeFlow, NamesMapToTheDialogsIndexes) {
  ServeCommandLine line = ParseServeArgs({"--flow", GetParam().name, "f"});
  ASSERT_EQ(line.command, ServeCommand::kServe);
  EXPECT_EQ(line.options.flow, GetParam().index);
}

INSTANTIATE_TEST_SUITE_P(All, ServeFlow,
                         testing::Values(FlowCase{"none", 0}, FlowCase{"xonxoff", 1},
                                         FlowCase{"rts", 2}, FlowCase{"xonrts", 3}));

using ServeLineTest = TempDir;

TEST_F(ServeLineTest, WithoutSettingsFileTheDefaultsAndCom1) {
  ServeLine line;
  std::string error;
  ASSERT_TRUE(ResolveServeLine({}, line, error)) << error;
  EXPECT_EQ(line.device, "COM1");
  EXPECT_EQ(line.portNumber, 1);
  EXPECT_EQ(line.settings.m_BaudRate, 115200);
  EXPECT_EQ(line.settings.m_DataBitsText, "8");
  EXPECT_EQ(line.settings.m_ParityText, "None");
  EXPECT_EQ(line.settings.m_StopBitsText, "1");
  EXPECT_FALSE(fs::exists("config.ini"));  // never written
}

TEST_F(ServeLineTest, ConfigIniGivesPortAndLineOptionsOverride) {
  // data bits, echo, flow, parity, port, speed, stop bits
  Write("config.ini", "7\n0\n1\nOdd\nCom3\n9600\n2\n");
  ServeOptions options;
  options.stopBits = "1";
  ServeLine line;
  std::string error;
  ASSERT_TRUE(ResolveServeLine(options, line, error)) << error;
  EXPECT_EQ(line.device, "COM3");
  EXPECT_EQ(line.portNumber, 3);
  EXPECT_EQ(line.settings.m_BaudRate, 9600);
  EXPECT_EQ(line.settings.m_DataBitsText, "7");
  EXPECT_EQ(line.settings.m_ParityText, "Odd");
  EXPECT_EQ(line.settings.m_FlowControl, 1);
  EXPECT_EQ(line.settings.m_StopBitsText, "1");

  options.device = "/dev/ttyUSB1";
  options.speed = 57600;
  ASSERT_TRUE(ResolveServeLine(options, line, error));
  EXPECT_EQ(line.device, "/dev/ttyUSB1");
  EXPECT_EQ(line.settings.m_BaudRate, 57600);
}

TEST_F(ServeLineTest, ConfigOptionReadsItsFileAndMustExist) {
  Write("bench/line.ini", "8\n0\n0\nEven\nCom2\n19200\n1\n");
  ServeOptions options;
  options.config = "bench/line.ini";
  ServeLine line;
  std::string error;
  ASSERT_TRUE(ResolveServeLine(options, line, error)) << error;
  EXPECT_EQ(line.device, "COM2");
  EXPECT_EQ(line.settings.m_ParityText, "Even");
  options.config = "bench/none.ini";
  EXPECT_FALSE(ResolveServeLine(options, line, error));
  EXPECT_EQ(error, "cannot read the settings file bench/none.ini");
}

TEST_F(ServeLineTest, SettingsFileWithoutAPortNeedsADevice) {
  Write("config.ini", "8\n0\n0\nNone\nttyX\n115200\n1\n");
  ServeLine line;
  std::string error;
  EXPECT_FALSE(ResolveServeLine({}, line, error));
  ServeOptions options;
  options.device = "/dev/ttyACM0";
  EXPECT_TRUE(ResolveServeLine(options, line, error));
}

TEST(ParseTargetArgs, SizeComesFromExpectWhenNotGiven) {
  TargetCommandLine line =
      ParseTargetArgs({"--pty-link", "./COM1", "--probe-until-answered", "--expect", "s.bin"});
  ASSERT_EQ(line.command, TargetCommand::kRun) << line.error;
  EXPECT_FALSE(line.options.size);
  EXPECT_TRUE(line.options.probeUntilAnswered);
  EXPECT_EQ(line.options.block, 4096);
  EXPECT_EQ(ParseTargetArgs({"--device", "d", "--pty-link", "p", "--size", "1"}).error,
            "give either --device or --pty-link");
}

struct ProgressCase {
  std::uint64_t sent, size;
  double seconds;
  const char* text;
};

class Progress : public testing::TestWithParam<ProgressCase> {};

TEST_P(Progress, Formats) {
  const auto& c = GetParam();
  EXPECT_EQ(FormatProgress(c.sent, c.size, c.seconds), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Progress,
    testing::Values(ProgressCase{0, 1000, 0, "0/1000 bytes   0%"},
                    ProgressCase{500, 1000, 1, "500/1000 bytes  50%  500 B/s  1 s left"},
                    ProgressCase{4000000, 16000000, 2,
                                 "4000000/16000000 bytes  25%  2.0 MB/s  6 s left"},
                    // Repeated blocks count again: the total passes the size.
                    ProgressCase{1500, 1000, 1, "1500/1000 bytes 100%  1.5 kB/s  0 s left"},
                    ProgressCase{0, 0, 1, "0/0 bytes 100%"}));

TEST(ResultText, JsonHasTheFigures) {
  target::TargetDownloadResult r;
  r.ok = false;
  r.bytes = 16777216;
  r.blocks = 4096;
  r.seconds = 0.5;
  r.throughput = 33554432;
  r.turnaroundP50 = 0.0001;
  r.turnaroundP99 = 0.0003;
  r.turnaroundMax = 0.002;
  r.mismatches = 2;
  r.error = "say \"no\"";
  EXPECT_EQ(ResultJson(r, 4096),
            "{\"ok\":false,\"bytes\":16777216,\"blocks\":4096,\"block\":4096,\"seconds\":0.5,"
            "\"throughput\":33554432,\"turnaround\":{\"p50\":0.0001,\"p99\":0.0003,\"max\":0.002},"
            "\"mismatches\":2,\"error\":\"say \\\"no\\\"\"}");
}

using SerialList = TempDir;

TEST_F(SerialList, ListsRealPortsWithTheirByIdNames) {
  const fs::path sys = dir_ / "sys/class/tty";
  const fs::path devices = dir_ / "sys/devices";
  // A USB adapter: tty -> usb-serial device with its driver.
  Write(devices / "usb1/1-1/ttyUSB0/uevent", "");
  fs::create_directories(devices / "drivers/ftdi_sio");
  fs::create_directory_symlink(devices / "drivers/ftdi_sio", devices / "usb1/1-1/ttyUSB0/driver");
  // A UART behind the newer serial-base layer: the real driver is two levels up.
  Write(devices / "pnp0/00:00/00:00:0/00:00:0.0/uevent", "");
  fs::create_directories(devices / "drivers/port");
  fs::create_directories(devices / "drivers/serial");
  fs::create_directory_symlink(devices / "drivers/port",
                               devices / "pnp0/00:00/00:00:0/00:00:0.0/driver");
  fs::create_directory_symlink(devices / "drivers/serial", devices / "pnp0/00:00/driver");
  // A legacy 8250 port with no UART (type 0), and a virtual terminal with no device.
  Write(devices / "platform/serial8250/serial8250:0.3/uevent", "");
  for (const char* tty : {"ttyUSB0", "ttyS0", "ttyS3", "tty1"}) fs::create_directories(sys / tty);
  fs::create_directory_symlink(devices / "usb1/1-1/ttyUSB0", sys / "ttyUSB0/device");
  fs::create_directory_symlink(devices / "pnp0/00:00/00:00:0/00:00:0.0", sys / "ttyS0/device");
  Write(sys / "ttyS0/type", "4\n");
  fs::create_directory_symlink(devices / "platform/serial8250/serial8250:0.3",
                               sys / "ttyS3/device");
  Write(sys / "ttyS3/type", "0\n");
  fs::create_directories(dir_ / "by-id");
  fs::create_symlink("../../ttyUSB0", dir_ / "by-id/usb-Maker_Adapter_A1-if00-port0");

  auto list = ListSerialDevices(sys.string(), "/dev", (dir_ / "by-id").string());
  EXPECT_EQ(FormatSerialDevices(list),
            "/dev/ttyS0  serial\n"
            "/dev/ttyUSB0  ftdi_sio  " +
                (dir_ / "by-id/usb-Maker_Adapter_A1-if00-port0").string() + "\n");
}

}  // namespace
}  // namespace vorn::tools
