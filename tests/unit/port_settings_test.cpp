// The port settings and config.ini.
#include "settings/port_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "support/temp_dir.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;

// Each test runs in a working directory of its own, where config.ini lives.
class SettingsFile : public testing::Test {
 protected:
  static std::string ReadFile() {
    std::ifstream in("config.ini", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void WriteFile(const std::string& text) {
    std::ofstream("config.ini", std::ios::binary) << text;
  }
  // The text as the runtime's text mode writes it: each LF becomes the platform's line end,
  // which is CR LF on Windows.
  static std::string AsWritten(const std::string& text) {
    std::FILE* probe = std::fopen("line-end", "w");
    std::fputs("\n", probe);
    std::fclose(probe);
    std::ifstream in("line-end", std::ios::binary);
    const std::string lineEnd((std::istreambuf_iterator<char>(in)), {});
    std::string out;
    for (char c : text) out += c == '\n' ? lineEnd : std::string(1, c);
    return out;
  }
  // Also where the first-run file cannot be written: the values hold in memory all the same.
  static PortSettings Loaded() {
    PortSettings s;
    static_cast<void>(LoadSettings(s));
    return s;
  }

  testing_support::TempDir dir_{testing_support::TempDir::kEnter};
};

void ExpectTexts(const PortSettings& s, const std::string& data, const std::string& parity,
                 const std::string& port, const std::string& speed, const std::string& stop) {
  EXPECT_EQ(s.m_DataBitsText, data);
  EXPECT_EQ(s.m_ParityText, parity);
  EXPECT_EQ(s.m_PortText, port);
  EXPECT_EQ(s.m_SpeedText, speed);
  EXPECT_EQ(s.m_StopBitsText, stop);
}

TEST_F(SettingsFile, FirstRunWritesAndUsesTheDefaults) {
  PortSettings s = Loaded();
  ExpectTexts(s, "8", "None", "Com1", "115200", "1");
  EXPECT_EQ(s.m_Echo, 0);
  EXPECT_EQ(s.m_FlowControl, 0);
  EXPECT_EQ(s.m_PortNumber, 1);
  EXPECT_EQ(s.m_BaudRate, 115200);
  EXPECT_EQ(ReadFile(), AsWritten("8\n0\n0\nNone\nCom1\n115200\n1\n"));
}

TEST_F(SettingsFile, SavedValuesLoadBackWithMinusOne) {
  PortSettings s;
  s.m_DataBitsText = "7";
  s.m_Echo = -1;
  s.m_FlowControl = -1;
  s.m_ParityText = "Even";
  s.m_PortText = "Com3";
  s.m_SpeedText = "9600";
  s.m_StopBitsText = "1.5";
  ASSERT_TRUE(SaveSettings(s).Ok());
  EXPECT_EQ(ReadFile(), AsWritten("7\n-1\n-1\nEven\nCom3\n9600\n1.5\n"));
  PortSettings back = Loaded();
  ExpectTexts(back, "7", "Even", "Com3", "9600", "1.5");
  EXPECT_EQ(back.m_Echo, -1);
  EXPECT_EQ(back.m_FlowControl, -1);
  EXPECT_EQ(back.m_PortNumber, 3);
  EXPECT_EQ(back.m_BaudRate, 9600);
}

struct FileCase {
  std::string name;
  std::string file;
  std::string data, parity, port, speed, stop;
  int echo, flow;
};

class SettingsContents : public SettingsFile, public testing::WithParamInterface<FileCase> {};

TEST_P(SettingsContents, LoadAs) {
  const FileCase& c = GetParam();
  WriteFile(c.file);
  PortSettings s = Loaded();
  ExpectTexts(s, c.data, c.parity, c.port, c.speed, c.stop);
  EXPECT_EQ(s.m_Echo, c.echo);
  EXPECT_EQ(s.m_FlowControl, c.flow);
  EXPECT_EQ(ReadFile(), c.file);  // loading never rewrites a readable file
}

const std::string kLong(40, 'x');
const std::string kById = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
const std::string kAtLimit = "/dev/" + std::string(kPortTextLimit - 5, 'p');

INSTANTIATE_TEST_SUITE_P(
    Files, SettingsContents,
    testing::Values(
        FileCase{"OneLine", "7 1 2 Odd Com2 9600 2", "7", "Odd", "Com2", "9600", "2", 1, 2},
        FileCase{"CrLf", "7\r\n1\r\n2\r\nOdd\r\nCom2\r\n9600\r\n2\r\n", "7", "Odd", "Com2", "9600",
                 "2", 1, 2},
        // Seven lines with numbers on lines 2 and 3, as every writer makes them: one item a
        // line, so a blank or an empty text keeps its place.
        FileCase{"BlankInText", "8\n0\n0\nNone\nCom 1\n115200\n1\n", "8", "None", "Com 1", "115200",
                 "1", 0, 0},
        FileCase{"EmptyText", "8\n0\n0\n\nCom1\n115200\n1\n", "8", "", "Com1", "115200", "1", 0, 0},
        FileCase{"EmptyLastText", "8\n0\n0\nNone\nCom1\n115200\n\n", "8", "None", "Com1", "115200",
                 "", 0, 0},
        FileCase{"LastLineWithoutItsEnd", "7\n1\n2\nOdd\nCom 2\n9600\n2", "7", "Odd", "Com 2",
                 "9600", "2", 1, 2},
        FileCase{"CrLfWithEmptyAndBlank", "7\r\n1\r\n2\r\n\r\nCom 2\r\n9600\r\n2\r\n", "7", "",
                 "Com 2", "9600", "2", 1, 2},
        // Blanks around an item are not part of it, as when read by tokens.
        FileCase{"BlanksAroundItems", " 8 \n 0\n0 \n None\t\nCom1 \n115200\n 1\n", "8", "None",
                 "Com1", "115200", "1", 0, 0},
        // Any other file is read by tokens: a blank splits a text and every later item moves.
        FileCase{"BlankInTextOfEightLines", "8\n0\n0\nNone\nCom 1\n115200\n1\n\n", "8", "None",
                 "Com", "1", "115200", 0, 0},
        // An empty line reads as nothing; the missing last text takes its default.
        FileCase{"EmptyTextOfEightLines", "8\n0\n0\n\nCom1\n115200\n1\n\n", "8", "Com1", "115200",
                 "1", "1", 0, 0},
        // Seven lines, but not one item a line: still read by tokens.
        FileCase{"SevenLinesAllItemsOnTheFirst", "7 1 2 Odd Com2 9600 2\n\n\n\n\n\n\n", "7", "Odd",
                 "Com2", "9600", "2", 1, 2},
        FileCase{"SevenLinesTwoItemsOnOne", "8 0\n0\nNone\nCom1\n115200\n1\n\n", "8", "None",
                 "Com1", "115200", "1", 0, 0},
        // Cut to 31 characters, the rest skipped, so the items after it keep their places.
        FileCase{"OverlongToken", "8\n0\n0\n" + kLong + "\nCom2\n9600\n2\n", "8",
                 std::string(31, 'x'), "Com2", "9600", "2", 0, 0},
        // The port text alone is read whole: a by-id name cut to 31 characters opens nothing.
        FileCase{"ByIdPortText", "8\n0\n0\nNone\n" + kById + "\n9600\n2\n", "8", "None", kById,
                 "9600", "2", 0, 0},
        FileCase{"ByIdPortTextByTokens", "8 0 0 None " + kById + " 9600 2", "8", "None", kById,
                 "9600", "2", 0, 0},
        FileCase{"PortTextAtTheLimit", "8\n0\n0\nNone\n" + kAtLimit + "\n9600\n2\n", "8", "None",
                 kAtLimit, "9600", "2", 0, 0},
        // Past the limit one character more is kept, so that opening it is refused by name.
        FileCase{"PortTextPastTheLimit", "8\n0\n0\nNone\n" + kAtLimit + "yy\n9600\n2\n", "8",
                 "None", kAtLimit + "y", "9600", "2", 0, 0},
        // Missing numbers stay as they were; missing texts take their defaults.
        FileCase{"FewerItems", "7\n1\n", "7", "None", "Com1", "115200", "1", 1, 0},
        FileCase{"EmptyFile", "", "8", "None", "Com1", "115200", "1", 0, 0},
        FileCase{"NumberNotNumeric", "8\nabc\n3\nNone\nCom1\n115200\n1\n", "8", "None", "Com1",
                 "115200", "1", 0, 3}),
    [](const testing::TestParamInfo<FileCase>& p) { return p.param.name; });

// Texts as the Port Setting dialog hands them back, saved and loaded again.
class SavedText : public SettingsFile, public testing::WithParamInterface<std::string> {};

TEST_P(SavedText, LoadsBackByteForByteInEveryField) {
  PortSettings s = DefaultPortSettings();
  s.m_DataBitsText = s.m_ParityText = s.m_PortText = s.m_SpeedText = s.m_StopBitsText = GetParam();
  s.m_Echo = -1;
  s.m_FlowControl = 3;
  ASSERT_TRUE(SaveSettings(s).Ok());
  PortSettings back = Loaded();
  ExpectTexts(back, GetParam(), GetParam(), GetParam(), GetParam(), GetParam());
  EXPECT_EQ(back.m_Echo, -1);
  EXPECT_EQ(back.m_FlowControl, 3);
}

INSTANTIATE_TEST_SUITE_P(Texts, SavedText,
                         testing::Values("", "Com 1", "N\xe9\xff", "9600 baud, 8 bits",
                                         std::string(31, 'y')));

struct DeriveCase {
  std::string port;
  int number;  // starting from 2
};

class PortText : public testing::TestWithParam<DeriveCase> {};

TEST_P(PortText, GivesPortNumberByFourthCharacter) {
  PortSettings s;
  s.m_PortNumber = 2;
  s.m_PortText = GetParam().port;
  DeriveSettings(s);
  EXPECT_EQ(s.m_PortNumber, GetParam().number);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, PortText,
    testing::Values(DeriveCase{"Com4", 4}, DeriveCase{"COM2", 2}, DeriveCase{"xyz1", 1},
                    DeriveCase{"Com12", 12}, DeriveCase{"Com5", 5}, DeriveCase{"COM200", 200},
                    DeriveCase{"Com255", 255}, DeriveCase{"Com256", 2}, DeriveCase{"Com0", 2},
                    DeriveCase{"Com99999999999", 2}, DeriveCase{"Com3x", 3}, DeriveCase{"Com x", 2},
                    DeriveCase{"/dev/ttyUSB0", 2}, DeriveCase{R"(\\.\COM12)", 2},
                    DeriveCase{"Com", 2}, DeriveCase{"", 2}));

struct SpeedCase {
  std::string text;
  int speed;
};

class SpeedText : public testing::TestWithParam<SpeedCase> {};

TEST_P(SpeedText, GivesTheLeadingNumber) {
  PortSettings s;
  s.m_SpeedText = GetParam().text;
  DeriveSettings(s);
  EXPECT_EQ(s.m_BaudRate, GetParam().speed);
}

INSTANTIATE_TEST_SUITE_P(Texts, SpeedText,
                         testing::Values(SpeedCase{"9600", 9600}, SpeedCase{"9600 baud", 9600},
                                         SpeedCase{"fast", 0}, SpeedCase{"115200", 115200},
                                         SpeedCase{"", 0}, SpeedCase{"+9600", 9600},
                                         SpeedCase{"2147483647", 2147483647},
                                         // Not a number in range is no speed, never a wrap.
                                         SpeedCase{"-1", 0}, SpeedCase{"2147483648", 0},
                                         SpeedCase{"99999999999", 0}));

TEST_F(SettingsFile, FirstLoadWithAPortTextThatDerivesNothingLeavesZero) {
  WriteFile("8\n0\n0\nNone\nCom\n115200\n1\n");
  EXPECT_EQ(Loaded().m_PortNumber, 0);
}

TEST_F(SettingsFile, UnwritableFileChangesNothingOnDiskButKeepsValuesInMemory) {
  fs::create_directory("config.ini");  // cannot be opened for writing, even by root
  PortSettings s;
  // Neither readable as a file nor writable: defaults in memory, and the failure names the
  // file in full with the system's reason.
  const Status first = LoadSettings(s);
  EXPECT_EQ(first.What(), Failure::kOpen);
  EXPECT_NE(first.System(), 0);
  EXPECT_EQ(first.Why().Text(), "cannot write " + (fs::current_path() / "config.ini").string() +
                                    ": " + std::strerror(first.System()));
  ExpectTexts(s, "8", "None", "Com1", "115200", "1");
  EXPECT_EQ(s.m_PortNumber, 1);
  s.m_SpeedText = "9600";
  EXPECT_EQ(SaveSettings(s).What(), Failure::kOpen);
  DeriveSettings(s);
  EXPECT_EQ(s.m_BaudRate, 9600);
  EXPECT_TRUE(fs::is_directory("config.ini"));
  EXPECT_TRUE(fs::is_empty("config.ini"));
}

TEST_F(SettingsFile, MissingFileIsToldWithTheSystemsErrorAndChangesNothing) {
  PortSettings s;
  s.m_PortText = "Com7";
  const Status read = ReadSettingsFile("missing.ini", s);
  EXPECT_EQ(read.What(), Failure::kOpen);
  EXPECT_EQ(read.System(), ENOENT);
  EXPECT_EQ(read.Why().Text(), "cannot read the settings file missing.ini");
  EXPECT_EQ(s.m_PortText, "Com7");
}

TEST_F(SettingsFile, UnreadableFileIsAFirstRun) {
  WriteFile("7\n1\n1\nOdd\nCom2\n9600\n2\n");
  chmod("config.ini", 0);
  if (access("config.ini", R_OK) == 0) GTEST_SKIP() << "running as root: every file is readable";
  PortSettings s = Loaded();
  ExpectTexts(s, "8", "None", "Com1", "115200", "1");
}

}  // namespace
}  // namespace vorn
