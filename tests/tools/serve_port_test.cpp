// Which device and line settings vorn-serve takes: the options over config.ini over the
// first-run defaults.
#include "vorn-serve/serve_port.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/status_text.h"
#include "support/temp_dir.h"
#include "vorn-serve/serve_options.h"

namespace vorn::tools {
namespace {

namespace fs = std::filesystem;
using testing_support::TextOf;

// Each test gets a folder of its own, entered while the test runs, so relative names such as
// config.ini, COM2 and bench/line.ini are looked up there and one test's files cannot reach
// another. The tests write the files they want found, call ResolveServePort and check the settings
// together with the text that says where they came from.
class TempDir : public testing::Test {
 protected:
  void Write(const fs::path& path, const std::string& text) {
    // A bare name such as config.ini has an empty parent path, so there is no folder to create;
    // bench/line.ini needs bench made first, as a stream creates no folders.
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    // The stream is a temporary, closed at the end of this statement, so the text is in the file
    // before the code under test reads it.
    std::ofstream(path) << text;
  }
  testing_support::TempDir work_{testing_support::TempDir::kEnter};
  // Bound to work_ when the fixture is built: members are initialised in the order they are
  // declared, so this must stay below work_.
  const fs::path& dir_ = work_.Path();
};

using ServePortTest = TempDir;

// COM1 by default would be /dev/ttyS0, often the console: never opened unnamed.
TEST_F(ServePortTest, WithoutDeviceOrSettingsFileNoPortIsChosen) {
  Result<ServePort> port = ServePort();
  EXPECT_FALSE((port = ResolveServePort({})));
  EXPECT_EQ(TextOf(port),
            "no device named: give --device DEVICE (vorn-serve --list shows this machine's), "
            "--device-list FILE, or a config.ini with a port in this folder");
  EXPECT_FALSE(fs::exists("config.ini"));  // never written
  ServeOptions options;
  options.device = "/dev/ttyUSB0";
  // ASSERT, not EXPECT: the lines below read through port, which holds a value only on success.
  ASSERT_TRUE((port = ResolveServePort(options))) << TextOf(port);
  EXPECT_EQ(port->settings.m_BaudRate, 115200);
  EXPECT_EQ(port->settings.m_DataBitsText, "8");
  EXPECT_EQ(port->settings.m_ParityText, "None");
  EXPECT_EQ(port->settings.m_StopBitsText, "1");
  EXPECT_EQ(port->origin, "device /dev/ttyUSB0 from the command line, 115200 bit/s by default");
}

// --verbose says which device a COM name is, and why.
TEST_F(ServePortTest, ComNamesSayWhichDeviceTheyAre) {
  // The device need not exist, as a link can be made to an absent target.
  fs::create_symlink("/dev/ttyUSB7", "COM2");
  EXPECT_EQ(ComMappingText("COM2"),
            "COM2 is ./COM2 -> /dev/ttyUSB7: the working folder has ./COM2");
  // COM names count from 1 and ttyS devices from 0, so COM3 becomes ttyS2.
  EXPECT_EQ(ComMappingText("COM3"),
            "COM3 is /dev/ttyS2: the working folder has no ./COM3 (make one with ln -s DEVICE "
            "COM3)");
  EXPECT_EQ(ComMappingText("/dev/ttyUSB0"), "");
  // The link is there, but a name given as a path already says which device it is, so there is
  // nothing to explain.
  EXPECT_EQ(ComMappingText("./COM2"), "");
}

TEST_F(ServePortTest, ConfigIniGivesPortAndLineOptionsOverride) {
  // data bits, echo, flow, parity, port, speed, stop bits
  Write("config.ini", "7\n0\n1\nOdd\nCom3\n9600\n2\n");
  ServeOptions options;
  // The file says 2 stop bits, so the 1 expected below shows the option winning while the other
  // values stay the file's.
  options.stopBits = "1";
  Result<ServePort> port = ServePort();
  ASSERT_TRUE((port = ResolveServePort(options))) << TextOf(port);
  // The device name is put in capitals, while the origin text below keeps the file's own spelling,
  // Com3.
  EXPECT_EQ(port->device, "COM3");
  EXPECT_EQ(port->portNumber, 3);
  EXPECT_EQ(port->settings.m_BaudRate, 9600);
  EXPECT_EQ(port->settings.m_DataBitsText, "7");
  EXPECT_EQ(port->settings.m_ParityText, "Odd");
  EXPECT_EQ(port->settings.m_FlowControl, 1);
  EXPECT_EQ(port->settings.m_StopBitsText, "1");
  EXPECT_EQ(port->origin,
            "port Com3 and 9600 bit/s from ./config.ini\nCOM3 is /dev/ttyS2: the working folder "
            "has no ./COM3 (make one with ln -s DEVICE COM3)");

  // A named device replaces only the file's port: the speed is still 9600 from the file, and the
  // COM3 explanation goes from the origin text.
  options.device = "/dev/ttyUSB1";
  ASSERT_TRUE((port = ResolveServePort(options)));
  EXPECT_EQ(port->origin,
            "device /dev/ttyUSB1 from the command line, 9600 bit/s from ./config.ini");
  options.speed = 57600;
  ASSERT_TRUE((port = ResolveServePort(options)));
  EXPECT_EQ(port->device, "/dev/ttyUSB1");
  EXPECT_EQ(port->settings.m_BaudRate, 57600);
  EXPECT_EQ(port->origin, "device /dev/ttyUSB1 and 57600 bit/s from the command line");
}

TEST_F(ServePortTest, ConfigOptionReadsItsFileAndMustExist) {
  Write("bench/line.ini", "8\n0\n0\nEven\nCom2\n19200\n1\n");
  ServeOptions options;
  options.config = "bench/line.ini";
  Result<ServePort> port = ServePort();
  ASSERT_TRUE((port = ResolveServePort(options))) << TextOf(port);
  EXPECT_EQ(port->device, "COM2");
  EXPECT_EQ(port->settings.m_ParityText, "Even");
  options.config = "bench/none.ini";
  EXPECT_FALSE((port = ResolveServePort(options)));
  // The missing file is reported, not the missing device, though neither is there.
  EXPECT_EQ(TextOf(port), "cannot read the settings file bench/none.ini");
}

TEST_F(ServePortTest, SettingsFileWithoutAPortNeedsADevice) {
  // ttyX is no COM name, so this file gives no port although its other lines are well formed.
  Write("config.ini", "8\n0\n0\nNone\nttyX\n115200\n1\n");
  Result<ServePort> port = ServePort();
  EXPECT_FALSE((port = ResolveServePort({})));
  ServeOptions options;
  options.device = "/dev/ttyACM0";
  EXPECT_TRUE((port = ResolveServePort(options)));
}

struct SpeedCase {
  const char* text;
  std::int32_t baudRate;  // 0: refused
};

class ServePortSpeed : public ServePortTest, public testing::WithParamInterface<SpeedCase> {};

// The speed is read as the application reads it, but a text that would wrap, or give no
// speed, is refused naming the value and the file instead of opening at another speed.
TEST_P(ServePortSpeed, FromTheSettingsFileInRangeOrRefused) {
  const auto& c = GetParam();
  for (bool named : {false, true}) {
    SCOPED_TRACE(named ? "--config" : "./config.ini");
    const std::string path = named ? "line.ini" : "config.ini";
    Write(path, std::string("8\n0\n0\nNone\nCom1\n") + c.text + "\n1\n");
    ServeOptions options;
    if (named) options.config = path;
    Result<ServePort> port = ServePort();
    if (c.baudRate != 0) {
      ASSERT_TRUE((port = ResolveServePort(options))) << TextOf(port);
      EXPECT_EQ(port->settings.m_BaudRate, c.baudRate);
    } else {
      ASSERT_FALSE((port = ResolveServePort(options)));
      EXPECT_EQ(TextOf(port), "bad speed in the settings file " + path + ": '" + c.text +
                                  "' (1 to 2147483647 bit/s; --speed overrides it)");
      options.speed = 9600;  // the option wins over the file, so nothing is wrong then
      ASSERT_TRUE((port = ResolveServePort(options))) << TextOf(port);
      EXPECT_EQ(port->settings.m_BaudRate, 9600);
    }
    // Leaves no config.ini behind for the pass that names line.ini.
    fs::remove(path);
  }
}

// Signs and trailing text are accepted, as in +19200 and 9600baud. 2147483647 is the largest
// 32-bit signed value and 2147483648 the first past it. Cut to 32 bits, 4294967297 would become 1
// and 99999999999 would become 1215752191, both plausible speeds, hence the refusal.
INSTANTIATE_TEST_SUITE_P(Texts, ServePortSpeed,
                         testing::Values(SpeedCase{"9600", 9600}, SpeedCase{"+19200", 19200},
                                         SpeedCase{"9600baud", 9600},
                                         SpeedCase{"2147483647", 2147483647}, SpeedCase{"-1", 0},
                                         SpeedCase{"99999999999", 0}, SpeedCase{"2147483648", 0},
                                         SpeedCase{"4294967297", 0}, SpeedCase{"0", 0},
                                         SpeedCase{"fast", 0}));

// A settings file that is there but cannot be read is an error whether it was named or
// found: never the defaults in silence. A named pipe is refused without opening it.
TEST_F(ServePortTest, SettingsFileThatCannotBeReadIsAnErrorNamedOrFound) {
  struct Case {
    const char* what;
    void (*make)(const fs::path&);
  };
  // Each of these occupies the name without being a readable file. An existence check that follows
  // links would take the dangling one for an absent file, and a plain blocking open of the pipe
  // would wait for a writer.
  const Case cases[] = {
      {"directory", [](const fs::path& p) { fs::create_directory(p); }},
      {"named pipe", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
      {"link to nowhere", [](const fs::path& p) { fs::create_symlink("absent.ini", p); }},
  };
  for (const Case& c : cases) {
    for (bool named : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (named ? ", named" : ", found"));
      const std::string path = named ? "line.ini" : "config.ini";
      c.make(path);
      ServeOptions options;
      if (named) options.config = path;
      Result<ServePort> port = ServePort();
      EXPECT_FALSE((port = ResolveServePort(options)));
      // No device is given either, so a bare failure would not show that the file was the cause;
      // the text does.
      EXPECT_EQ(TextOf(port), "cannot read the settings file " + path);
      // The next case makes its own object under the same name, which must be free. For the link,
      // this removes the link itself.
      fs::remove(path);
    }
  }
}

}  // namespace
}  // namespace vorn::tools
