// The pieces of vorn-serve's many ports: naming them, which status wins, and the view.
#include <gtest/gtest.h>
#include <pty.h>
#include <stdio.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "support/status_text.h"
#include "support/temp_dir.h"
#include "vorn-serve/device_entry.h"
#include "vorn-serve/port_view.h"
#include "vorn-serve/serve_exit.h"
#include "vorn-serve/serve_options.h"
#include "vorn-serve/serve_port.h"

namespace vorn::tools {
namespace {

using testing_support::TextOf;

// One row: the text given to ParseDeviceEntry and what must come of it. The fields after ok are
// compared only when ok is true, so the refused rows leave them empty.
struct SpecCase {
  std::string text;
  bool ok;
  std::string device;
  // An empty optional here means the parsed entry must leave that setting unset too, since an
  // empty optional equals only another empty one.
  std::optional<std::uint32_t> speed;
  std::optional<std::string> parity;
  std::optional<std::int32_t> flow;
};

class DeviceEntrys : public testing::TestWithParam<SpecCase> {};

TEST_P(DeviceEntrys, SplitOnlyWhereALineSettingFollows) {
  const SpecCase& c = GetParam();
  const Result<DeviceEntry> entry = ParseDeviceEntry(c.text);
  ASSERT_EQ(entry.Ok(), c.ok) << c.text;
  if (!c.ok) return;
  EXPECT_EQ(entry->device, c.device);
  EXPECT_EQ(entry->speed, c.speed);
  EXPECT_EQ(entry->parity, c.parity);
  EXPECT_EQ(entry->flow, c.flow);
}

// Setting values are taken in lower case and stored in another form: parity=even becomes "Even",
// while parity=Even is refused. In "/dev/a,b,speed=9600" the split comes at the second comma,
// because b is not a setting, so the device is "/dev/a,b". A known key with a bad value, such as
// speed=0, is an error and does not fall back to being part of the path. An empty device name is
// refused with or without settings.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceEntrys,
    testing::Values(SpecCase{"/dev/ttyUSB0", true, "/dev/ttyUSB0", {}, {}, {}},
                    SpecCase{"/dev/ttyUSB0,speed=921600", true, "/dev/ttyUSB0", 921600u, {}, {}},
                    SpecCase{"COM3,parity=even,flow=rts", true, "COM3", {}, "Even", 2},
                    // A comma without a setting after it belongs to the path.
                    SpecCase{"/dev/odd,name", true, "/dev/odd,name", {}, {}, {}},
                    SpecCase{"/dev/a,b,speed=9600", true, "/dev/a,b", 9600u, {}, {}},
                    SpecCase{"/dev/a,speedy=1", true, "/dev/a,speedy=1", {}, {}, {}},
                    SpecCase{"/dev/a,speed=0", false, "", {}, {}, {}},
                    SpecCase{"/dev/a,parity=Even", false, "", {}, {}, {}},
                    SpecCase{",speed=9600", false, "", {}, {}, {}},
                    SpecCase{"", false, "", {}, {}, {}}));

TEST(DeviceList, OneDeviceALineWithItsSettings) {
  std::vector<DeviceEntry> entries;
  Status parsed = ParseDeviceList(
      "# rack 1\n\n  /dev/ttyUSB0 speed=921600\tstop-bits=2\n"
      "/dev/ttyUSB1\n   # spare\n/dev/ttyUSB2 data-bits=7 parity=odd",
      entries);
  ASSERT_TRUE(parsed) << TextOf(parsed);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].device, "/dev/ttyUSB0");
  EXPECT_EQ(entries[0].speed, 921600u);
  EXPECT_EQ(entries[0].stopBits, "2");
  EXPECT_EQ(entries[1].device, "/dev/ttyUSB1");
  EXPECT_FALSE(entries[1].speed);
  EXPECT_EQ(entries[2].dataBits, "7");
  EXPECT_EQ(entries[2].parity, "Odd");

  EXPECT_FALSE((parsed = ParseDeviceList("/dev/a\n\n/dev/b baud=9600\n", entries)));
  EXPECT_EQ(TextOf(parsed), "line 3: bad setting 'baud=9600'");
}

// One pty by four spellings: its path, the path with a doubled slash, and two links to it.
// The first is served, each other one refused as named twice, by both names.
TEST(ServePortsNamed, OneDeviceByTwoSpellingsIsNamedTwice) {
  int near = -1;
  int far = -1;
  ASSERT_EQ(::openpty(&far, &near, nullptr, nullptr, nullptr), 0);
  const std::string node = ::ttyname(near);
  testing_support::TempDir dir;
  const std::string link = dir.File("d0");
  const std::string other = dir.File("d1");
  std::filesystem::create_symlink(node, link);
  std::filesystem::create_symlink(link, other);
  const std::string doubled = "/dev//" + node.substr(5);
  for (const std::string& second : {node, doubled, other}) {
    ServeOptions options;
    for (const std::string& device : {link, second}) {
      DeviceEntry entry;
      entry.device = device;
      options.devices.push_back(entry);
    }
    const Result<std::vector<ServePort>> ports = ResolveServePorts(options);
    EXPECT_FALSE(ports) << second;
    EXPECT_EQ(TextOf(ports), second + " is named twice (also as " + link + ")");
  }
  ::close(near);
  ::close(far);
}

// A list of the most ports is taken; one more is refused before anything is opened.
TEST(DeviceList, HoldsAtMostTheLimitOfPorts) {
  std::string text;
  for (std::size_t i = 0; i < kMaxServePorts; ++i) {
    text += "/dev/p";  // piece by piece: GCC 12 at -O3 warns of an overlap otherwise
    text += std::to_string(i);
    text += '\n';
  }
  std::vector<DeviceEntry> entries;
  Status parsed = ParseDeviceList(text, entries);
  EXPECT_TRUE(parsed) << TextOf(parsed);
  EXPECT_EQ(entries.size(), kMaxServePorts);
  entries.clear();
  EXPECT_FALSE((parsed = ParseDeviceList(text + "/dev/more\n", entries)));
  EXPECT_EQ(TextOf(parsed), "line 1025: more than 1024 ports");
  // Lines longer than any path are refused, not kept.
  entries.clear();
  EXPECT_FALSE(
      (parsed = ParseDeviceList("/dev/a\n" + std::string(kMaxDeviceListLine + 1, 'x'), entries)));
  EXPECT_EQ(TextOf(parsed), "line 2: longer than 8192 bytes");
}

// --dev still means --device beside --device-list; every --device is kept, in order.
TEST(ServeArgs, DevicesRepeatedAndAList) {
  // Option names may be shortened and values given as the next argument or after "=". "--device-l"
  // is long enough to fit only --device-list.
  const ServeInvocation parsed = ParseServeArgs(
      {"--dev", "/dev/a,speed=9600", "--device-l", "rack.txt", "--dev=/dev/b", "--station", "f"});
  ASSERT_EQ(parsed.error, "");
  ASSERT_EQ(parsed.options.devices.size(), 2u);
  EXPECT_EQ(parsed.options.devices[0].device, "/dev/a");
  EXPECT_EQ(parsed.options.devices[0].speed, 9600u);
  EXPECT_EQ(parsed.options.devices[1].device, "/dev/b");
  // The single device field repeats the first of the devices, without its settings.
  EXPECT_EQ(parsed.options.device, "/dev/a");
  EXPECT_EQ(parsed.options.deviceList, "rack.txt");
  EXPECT_TRUE(parsed.options.station);
  // The value of an option is never taken for an option itself.
  EXPECT_EQ(ParseServeArgs({"--config", "--dev", "f"}).options.config, "--dev");
}

TEST(ServeExitOrder, TheMostSeriousWins) {
  const int order[] = {kServeEnded,  kServeLogLost,      kServeIncomplete, kServeIdle,
                       kServeHungUp, kServeDeviceFailed, kServeInterrupted};
  for (std::size_t i = 0; i < std::size(order); ++i) {
    for (std::size_t j = 0; j < std::size(order); ++j) {
      EXPECT_EQ(MoreSerious(order[i], order[j]), order[std::max(i, j)]) << i << " " << j;
    }
  }
}

// --- the view ---------------------------------------------------------------------------

class MemoryFile {
 public:
  // The stream is closed first because closing may still write to the buffer; the buffer belongs
  // to the caller and has to be freed separately.
  ~MemoryFile() {
    std::fclose(file_);
    std::free(buffer_);
  }
  std::FILE* File() { return file_; }
  // Returns what was written since the last call. The flush is what brings buffer_ and length_ up
  // to date; before it they may lag behind the writes.
  std::string Take() {
    std::fflush(file_);
    std::string text(buffer_, length_);
    // Back to the start, so the next text overwrites this one and its length is counted from the
    // front. Without this, each call would return the earlier output again.
    std::rewind(file_);
    length_ = 0;
    return text;
  }

 private:
  char* buffer_ = nullptr;
  std::size_t length_ = 0;
  // Declared last because members are initialised in order: placed first, the initialisers of
  // buffer_ and length_ would overwrite what open_memstream had stored. The stream keeps both
  // addresses, so the object must stay where it was made.
  std::FILE* file_ = open_memstream(&buffer_, &length_);
};

class View : public testing::Test {
 protected:
  PortView Make(bool terminal, bool quiet = false, bool station = false) {
    return PortView(TextToFile(out_.File()), terminal, quiet, station, 1000,
                    {PortLabel{"/dev/ttyUSB0", std::nullopt},
                     PortLabel{"/dev/ttyUSB1", "usb-FTDI_FT232R_A50285BI-if00-port0"}},
                    [this] { return now_; });
  }
  PortEvent Event(PortEventKind kind, std::size_t port, std::uint64_t bytes = 0, int result = 0,
                  std::string reason = "") {
    PortEvent e;
    e.kind = kind;
    e.port = port;
    e.device = port == 0 ? "/dev/ttyUSB0" : "/dev/ttyUSB1";
    e.download = downloads_[port];
    e.bytesServed = bytes;
    e.fileSize = 1000;
    e.seconds = 2;
    e.result = result;
    e.reason = std::move(reason);
    return e;
  }

  MemoryFile out_;
  PortView::Clock::time_point now_{};
  // The number of the current download on each port; a test that goes on to another board must
  // raise it itself.
  std::uint64_t downloads_[2] = {1, 1};
};

TEST_F(View, OffATerminalOneLinePerEventThenTheSummary) {
  PortView view = Make(false);
  view.Event(Event(PortEventKind::kOpened, 0));
  view.Event(Event(PortEventKind::kOpened, 1));
  view.Event(Event(PortEventKind::kStarted, 0, 100));
  view.Say(1, "Ooops", true);
  // The message already starts with the device's path, and the expected line shows it only once.
  view.Say(1, "/dev/ttyUSB1 hung up; waiting for it to come back");
  now_ += std::chrono::seconds(1);
  // Progress alone gives no line off a terminal. The rate in the done line follows the view's
  // clock and the bytes since the start: 1000 - 100 = 900 bytes in 1 s is 900 B/s, although the
  // event says 2.00 s.
  view.Update(0, 600);
  view.Event(Event(PortEventKind::kFailed, 1, 0, kServeHungUp, "hung up before the end"));
  view.Event(Event(PortEventKind::kEnded, 0, 1000));
  view.Flush();
  EXPECT_EQ(out_.Take(),
            "/dev/ttyUSB0: opened\n"
            "/dev/ttyUSB1: opened\n"
            "/dev/ttyUSB0: download started\n"
            "/dev/ttyUSB1: warning: Ooops\n"
            "/dev/ttyUSB1: hung up; waiting for it to come back\n"
            "/dev/ttyUSB1: failed: hung up before the end\n"
            "/dev/ttyUSB0: done, served 1000/1000 bytes in 2.00 s (900 B/s)\n");
  view.PrintSummary(kServeHungUp);
  EXPECT_EQ(out_.Take(),
            "vorn-serve: /dev/ttyUSB0: done, served 1000/1000 bytes in 2.00 s (900 B/s)\n"
            "vorn-serve: /dev/ttyUSB1: failed (exit 4): hung up before the end; served 0/1000 "
            "bytes\n"
            "vorn-serve: 1 of 2 ports done; exit status 4\n");
}

TEST_F(View, QuietTellsOnlyFailuresAndNoSummary) {
  PortView view = Make(false, true);
  view.Event(Event(PortEventKind::kOpened, 0));
  view.Event(Event(PortEventKind::kEnded, 0, 1000));
  view.Event(
      Event(PortEventKind::kFailed, 1, 0, kServeIdle, "the target has been silent too long"));
  view.Flush();
  // Called before the output is taken, so a summary printed despite quiet would show up in the
  // comparison.
  view.PrintSummary(kServeIdle);
  EXPECT_EQ(out_.Take(), "/dev/ttyUSB1: failed: the target has been silent too long\n");
}

// One line per port, redrawn in place at most every 100 ms; what a port says goes above them.
TEST_F(View, OnATerminalThePortsLinesAreRedrawnInPlace) {
  PortView view = Make(true);
  // The first drawing has no lines to go back over, so no cursor movement comes before it.
  view.Flush();
  const std::string first = out_.Take();
  // The names are padded to the longest label: the second takes 50 columns and a gap of 2, so the
  // first, 12 long, is followed by 40 spaces. The closing \033[K clears what a longer earlier line
  // would leave behind.
  EXPECT_EQ(first, "\r/dev/ttyUSB0" + std::string(40, ' ') + "0/1000 bytes   0%  waiting\033[K\n" +
                       "\r/dev/ttyUSB1 (usb-FTDI_FT232R_A50285BI-if00-port0)  0/1000 bytes   0%  "
                       "waiting\033[K\n");
  view.Event(Event(PortEventKind::kStarted, 0, 100));
  now_ += std::chrono::milliseconds(50);
  view.Flush();
  EXPECT_EQ(out_.Take(), "");  // too soon
  now_ += std::chrono::milliseconds(600);
  // 650 ms after the start at 100 bytes, 300 more have been served: 300 / 0.65 gives 462 B/s. The
  // remaining 600 bytes need about 1.3 s, shown as 2.
  view.Update(0, 400);
  view.Flush();
  const std::string redrawn = out_.Take();
  // Moves the cursor up two lines, one for each port drawn before.
  EXPECT_EQ(redrawn.substr(0, 4), "\033[2A");
  EXPECT_NE(redrawn.find("\r/dev/ttyUSB0" + std::string(40, ' ') +
                         "400/1000 bytes  40%  462 B/s  2 s left  serving\033[K\n"),
            std::string::npos)
      << redrawn;
  view.Say(1, "Ooops", true);
  view.Flush();  // said at once, however soon
  const std::string said = out_.Take();
  // The message is written over the top port line, and both port lines are then drawn again
  // beneath it, which makes the three newlines counted next.
  EXPECT_EQ(said.substr(0, said.find('\n') + 1), "\033[2A\r/dev/ttyUSB1: warning: Ooops\033[K\n");
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 3);  // and both ports below it
}

// A port's line wider than the terminal would wrap, and the next redraw would start in the
// wrong place: each is cut to the width, one column spare.
TEST_F(View, ThePortsLinesAreCutToTheTerminalsWidth) {
  PortView view(
      TextToFile(out_.File()), true, false, false, 1000, {PortLabel{"/dev/ttyUSB0", std::nullopt}},
      [this] { return now_; }, [] { return 24; });
  view.Flush();
  EXPECT_EQ(out_.Take(), "\r/dev/ttyUSB0  0/1000 by\033[K\n");
}

TEST_F(View, AStationCountsTheDownloadsOfEachPort) {
  PortView view = Make(false, false, true);
  for (int board = 1; board <= 3; ++board) {
    view.Event(Event(PortEventKind::kStarted, 0, 10));
    // The failure sits between two successes, to show that the numbering goes on past it and that
    // a later success does not remove it from the summary.
    if (board == 2) {
      view.Event(Event(PortEventKind::kFailed, 0, 10, kServeHungUp, "hung up before the end"));
    } else {
      view.Event(Event(PortEventKind::kEnded, 0, 1000));
    }
    ++downloads_[0];
  }
  view.Event(Event(PortEventKind::kEnded, 1, 1000));
  view.Flush();
  const std::string events = out_.Take();
  EXPECT_NE(events.find("/dev/ttyUSB0: download 2 failed: hung up before the end\n"),
            std::string::npos)
      << events;
  EXPECT_NE(events.find("/dev/ttyUSB0: download 3 done, served 1000/1000"), std::string::npos)
      << events;
  // The last line adds up the ports: 2 + 1 downloads ok and 1 failed. One download is written in
  // the singular.
  view.PrintSummary(kServeHungUp);
  EXPECT_EQ(out_.Take(),
            "vorn-serve: /dev/ttyUSB0: 2 downloads ok, 1 failed (exit 4): hung up before the end\n"
            "vorn-serve: /dev/ttyUSB1: 1 download ok, 0 failed\n"
            "vorn-serve: station ended: 3 downloads ok, 1 failed; exit status 4\n");
}

TEST_F(View, RunsUntilEveryPortHasFinished) {
  PortView view = Make(false);
  // The ports report from a thread of their own while the view runs in the test's. Port 0 finishes
  // without having sent an event and must still count, or the run would not end.
  std::thread ports([&] {
    view.Event(Event(PortEventKind::kOpened, 1));
    view.Finished(1, kServeEnded);
    view.Finished(0, kServeIdle);
  });
  view.RunUntilAllFinished();
  ports.join();
  // No Flush is called here: the run itself must have written the pending event before it
  // returned.
  EXPECT_EQ(out_.Take(), "/dev/ttyUSB1: opened\n");
}

// A noisy target: the same warning two hundred times in a second is one line, and its count
// once the second has passed; another port's warning and another text are not folded into it.
TEST_F(View, TheSameWarningWithinASecondIsFoldedWithItsCount) {
  PortView view = Make(false);
  for (int i = 0; i < 200; ++i) {
    view.Say(0, "Ooops", true);
    if (i == 100) view.Say(1, "Ooops", true);
    if (i == 150) view.Say(0, "Error", true);
    now_ += std::chrono::milliseconds(4);
  }
  view.Flush();
  EXPECT_EQ(out_.Take(),
            "/dev/ttyUSB0: warning: Ooops\n"
            "/dev/ttyUSB1: warning: Ooops\n"
            "/dev/ttyUSB0: warning: Error\n");
  now_ += std::chrono::milliseconds(300);
  view.Flush();
  EXPECT_EQ(out_.Take(), "/dev/ttyUSB0: warning: Ooops (repeated 199 times)\n");
  view.Say(0, "Ooops", true);  // a new second: said again
  view.Say(0, "Ooops", true);
  view.Finished(0, kServeEnded);
  view.Finished(1, kServeEnded);
  view.RunUntilAllFinished();  // what is still counted is said at the end
  EXPECT_EQ(out_.Take(),
            "/dev/ttyUSB0: warning: Ooops\n"
            "/dev/ttyUSB0: warning: Ooops (repeated 1 time)\n");
}

// Names are any bytes: on a terminal's lines and in what is said they are escaped, so that
// a name holding ESC[2J, a newline or a byte that is no UTF-8 cannot redraw or split a line.
TEST_F(View, NamesAreEscapedForTheTerminal) {
  const std::string device = "/dev/x\x1b[2J\ny\xff\xc3\xa9";
  PortView view(TextToFile(out_.File()), false, false, false, 1000, {PortLabel{device, "by\tid"}},
                [this] { return now_; });
  PortEvent opened = Event(PortEventKind::kOpened, 0);
  opened.device = device;
  view.Event(opened);
  view.Say(0, device + " hung up; waiting for it to come back");
  view.Say(0, "cannot open " + device + ": No such file or directory", true);
  view.Flush();
  const std::string shown = "/dev/x\\x1b[2J\\ny\\xff\xc3\xa9";
  EXPECT_EQ(out_.Take(), shown + ": opened\n" + shown + ": hung up; waiting for it to come back\n" +
                             shown + ": warning: cannot open " + shown +
                             ": No such file or directory\n");
  view.Finished(0, kServeEnded);
  view.PrintSummary(kServeEnded);
  const std::string summary = out_.Take();
  EXPECT_EQ(summary.find('\x1b'), std::string::npos) << summary;
  EXPECT_NE(summary.find("vorn-serve: " + shown + ": failed"), std::string::npos) << summary;
}

// A station's download that its target ended without asking for a block is no board: counted
// as empty, neither ok nor failed, and the exit status is not its business.
TEST_F(View, AStationCountsEmptyDownloadsApart) {
  PortView view = Make(false, false, true);
  view.Event(Event(PortEventKind::kStarted, 0, 100));
  view.Event(Event(PortEventKind::kEnded, 0, 1000));
  downloads_[0] = 2;
  view.Event(Event(PortEventKind::kFailed, 0, 0, kServeEmpty,
                   "the target ended the download without asking for a block"));
  view.Flush();
  EXPECT_EQ(out_.Take(),
            "/dev/ttyUSB0: download 1 started\n"
            "/dev/ttyUSB0: download 1 done, served 1000/1000 bytes in 2.00 s\n"
            "/dev/ttyUSB0: download 2 empty: the target ended the download without asking for "
            "a block\n");
  view.Finished(0, kServeEnded);
  view.Finished(1, kServeEnded);
  view.PrintSummary(kServeLogLost, 3);
  EXPECT_EQ(out_.Take(),
            "vorn-serve: /dev/ttyUSB0: 1 download ok, 0 failed, 1 empty\n"
            "vorn-serve: /dev/ttyUSB1: 0 downloads ok, 0 failed\n"
            "vorn-serve: 3 log records lost\n"
            "vorn-serve: station ended: 1 download ok, 0 failed, 1 empty; exit status 7\n");
}

TEST_F(View, LostLogRecordsAreToldAlsoWhenQuiet) {
  PortView view = Make(false, true, true);
  view.Finished(0, kServeEnded);
  view.Finished(1, kServeEnded);
  view.PrintSummary(kServeLogLost, 1);
  EXPECT_EQ(out_.Take(), "vorn-serve: 1 log record lost\n");
}

}  // namespace
}  // namespace vorn::tools
