// vorn-serve serving many ports from one process, and one port as a station, as a program.
// Every device is a pty behind a link in the test's own folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "json_value.h"
#include "sim/pty_pair.h"
#include "sim/target.h"
#include "sim/target_download.h"
#include "support/byte_pattern.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/tool_test.h"

namespace vorn {
namespace {

using namespace tool_test;

constexpr auto kLimit = 120s;  // only against hanging

Bytes Pattern(std::size_t size) {
  return testing_support::BytePattern(size, 11);
}

class ServePorts : public testing_support::ToolTest {
 protected:
  bool Has(const std::string& text, const std::string& part) const {
    return text.find(part) != std::string::npos;
  }
};

// Plays a target that reads blocks up to end and then hangs up the line.
void ReadThenHangUp(sim::PtyPair& pty, std::uint32_t end, std::string& error) {
  sim::Target link(pty.Far());
  Status answered = link.Probe(200ms);
  for (int i = 1; i < 250 && !answered; ++i) answered = link.Probe(200ms);
  if (!answered) error = "no answer: " + answered.Why().Text();
  link.DropUntilQuiet(200ms);
  Bytes block;
  for (std::uint32_t offset = 0; answered && offset < end; offset += 4096) {
    if (Status read = link.ReadBlock(offset, 4096, block, 10s); !read) error = read.Why().Text();
  }
  pty.CloseFar();
  pty.CloseNear();
}

// Eight ports at once, with their own block sizes and one with its own speed; seven targets
// get every byte, the eighth hangs up mid-download: the others are not disturbed, and the
// exit status and the summary name the one that failed.
TEST_F(ServePorts, EightTargetsAtOnceAndOneHangsUp) {
  const Bytes file = Pattern(1024 * 1024 + 17);
  WriteFile("file.bin", file);
  const unsigned blocks[] = {128, 500, 1024, 3000, 4096, 16384, 65535};
  std::vector<ChildProcess> targets(std::size(blocks));
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const std::string link = "line" + std::to_string(i);
    Start(targets[i], kTarget, "target" + std::to_string(i),
          {"--pty-link", link, "--expect", "file.bin", "--block", std::to_string(blocks[i])});
    ASSERT_TRUE(WaitForPath(link));
  }
  sim::PtyPair leaving;
  ASSERT_TRUE(leaving.Create());
  LinkTo("leaving", leaving.NearPath());

  // Four on the command line, one of them at its own speed, the rest from a list.
  std::ofstream(Path("rack.txt")) << "# the rest of the rack\n\n"
                                  << Path("line4") << " parity=none\n"
                                  << Path("line5") << "\n"
                                  << Path("line6") << " speed=921600 data-bits=8\n";
  ChildProcess serve;
  Start(serve, kServe, "serve",
        {"--device", Path("line0"), "--device", Path("line1") + ",speed=921600", "--device",
         Path("leaving"), "--device", Path("line2"), "--device", Path("line3"), "--device-list",
         Path("rack.txt"), "file.bin"});
  std::string hangUpError;
  ReadThenHangUp(leaving, 16 * 4096, hangUpError);
  EXPECT_EQ(hangUpError, "");

  EXPECT_EQ(serve.Wait(kLimit), 4) << Err("serve");
  for (std::size_t i = 0; i < targets.size(); ++i) {
    EXPECT_EQ(targets[i].Wait(kLimit), 0) << Err("target" + std::to_string(i));
  }
  const std::string err = Err("serve");
  const std::string size = std::to_string(file.size());
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const std::string line = "vorn-serve: " + Path("line" + std::to_string(i)) + ": done, served ";
    EXPECT_TRUE(Has(err, line + size + "/" + size + " bytes in ")) << line << "\n" << err;
  }
  EXPECT_TRUE(Has(err, "vorn-serve: " + Path("leaving") +
                           ": failed (exit 4): hung up before the end; served 65536/" + size))
      << err;
  EXPECT_TRUE(Has(err, "vorn-serve: 7 of 8 ports done; exit status 4\n")) << err;
  // One line per event, each naming its port.
  EXPECT_TRUE(Has(err, Path("line1") + ": opened\n")) << err;
  EXPECT_TRUE(Has(err, Path("leaving") + ": failed: hung up before the end\n")) << err;
}

// The ports are independent from the start: a device that cannot be opened is told, one
// whose target stays silent runs into its own idle time-out, and the third is served; the
// exit status is the most serious of theirs, and the summary gives each port's.
TEST_F(ServePorts, APortThatCannotBeOpenedOrFallsSilentDoesNotStopTheOthers) {
  const Bytes file = Pattern(100000);
  WriteFile("file.bin", file);
  ChildProcess target;
  Start(target, kTarget, "target", {"--pty-link", "line", "--expect", "file.bin"});
  ASSERT_TRUE(WaitForPath("line"));
  sim::PtyPair silent;
  ASSERT_TRUE(silent.Create());
  LinkTo("silent", silent.NearPath());
  ChildProcess serve;
  Start(serve, kServe, "serve",
        {"--device", Path("absent"), "--device", Path("silent"), "--device", Path("line"),
         "--idle-timeout", "1", "file.bin"});
  EXPECT_EQ(serve.Wait(kLimit), 2) << Err("serve");
  EXPECT_EQ(target.Wait(kLimit), 0) << Err("target");
  const std::string err = Err("serve");
  EXPECT_TRUE(Has(
      err, Path("absent") + ": cannot open " + Path("absent") + ": No such file or directory\n"))
      << err;
  EXPECT_TRUE(Has(err, "vorn-serve: " + Path("silent") +
                           ": failed (exit 5): the target has been silent too long"))
      << err;
  EXPECT_TRUE(Has(err, "vorn-serve: " + Path("line") + ": done, served 100000/100000")) << err;
  EXPECT_TRUE(Has(err, "vorn-serve: 1 of 3 ports done; exit status 2\n")) << err;
}

struct ListCase {
  std::vector<std::string> args;
  std::string list;  // the device list's text, when one is given
  std::string reason;
};

// count lines of devices d0, d1, ...
std::string ManyDevices(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    text += 'd';  // piece by piece: GCC 12 at -O3 warns of an overlap in "d" + ... (-Wrestrict)
    text += std::to_string(i);
    text += '\n';
  }
  return text;
}

class ServePortsBadUsage : public ServePorts, public testing::WithParamInterface<ListCase> {};

TEST_P(ServePortsBadUsage, ExitsOneWithTheReason) {
  WriteFile("file.bin", Pattern(10));
  if (!GetParam().list.empty()) std::ofstream(Path("rack.txt")) << GetParam().list;
  std::vector<std::string> args = GetParam().args;
  args.push_back("file.bin");
  ChildProcess serve;
  Start(serve, kServe, "serve", args);
  EXPECT_EQ(serve.Wait(kLimit), 1);
  EXPECT_EQ(Err("serve"), "vorn-serve: " + GetParam().reason +
                              "\nUsage: vorn-serve [options] FILE (try vorn-serve --help)\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ServePortsBadUsage,
    testing::Values(
        ListCase{{"--device", "a", "--device", "a"}, "", "a is named twice"},
        ListCase{{"--device", "a,speed=fast"},
                 "",
                 "bad value for --device: 'a,speed=fast' (bad speed: 'fast')"},
        ListCase{{"--device", "a,parity=odd,flow=cts"},
                 "",
                 "bad value for --device: 'a,parity=odd,flow=cts' (bad flow: 'cts')"},
        ListCase{{"--device-list", "rack.txt"},
                 "# nothing\n\n",
                 "the device list rack.txt names no device"},
        ListCase{{"--device-list", "rack.txt"},
                 "a\nb speed=0\n",
                 "the device list rack.txt, line 2: bad speed: '0'"},
        ListCase{{"--device-list", "missing.txt"},
                 "",
                 "cannot read the device list missing.txt: No such file or directory"},
        ListCase{{"--device-list", "."}, "", "cannot read the device list .: it is a directory"},
        // One device by two spellings is named twice, by both of them.
        ListCase{{"--device", "d", "--device-list", "rack.txt"},
                 "./d\n",
                 "./d is named twice (also as d)"},
        ListCase{{"--device", "sub/../d", "--device", ".//d"},
                 "",
                 ".//d is named twice (also as sub/../d)"},
        ListCase{{"--device", "a,speed=9600,speed=19200"},
                 "",
                 "bad value for --device: 'a,speed=9600,speed=19200' (speed given twice)"},
        ListCase{{"--device-list", "rack.txt"},
                 "a speed=9600 parity=odd speed=19200\n",
                 "the device list rack.txt, line 1: speed given twice"},
        ListCase{{"--device-list", "rack.txt"},
                 std::string("a\nb\0c\n", 6),
                 "the device list rack.txt, line 2: a NUL byte"},
        // A byte-order mark is no part of the first device's name.
        ListCase{{"--device-list", "rack.txt"},
                 "\xEF\xBB\xBF"
                 "a\na\n",
                 "a is named twice"},
        ListCase{{"--device-list", "rack.txt"},
                 "a speed=" + std::string(100, '9') + "\n",
                 "the device list rack.txt, line 1: bad speed: '" + std::string(64, '9') + "'..."},
        ListCase{{"--device-list", "rack.txt"},
                 ManyDevices(1025),
                 "the device list rack.txt, line 1025: more than 1024 ports"}));

// A named pipe as the list: read when a program writes it, refused at once when none does.
TEST_F(ServePorts, ADeviceListPipeIsReadFromItsWriterAndRefusedWithout) {
  WriteFile("file.bin", Pattern(10));
  ASSERT_EQ(::mkfifo(Path("rack.txt").c_str(), 0600), 0);
  ChildProcess alone;
  Start(alone, kServe, "alone", {"--device-list", "rack.txt", "file.bin"});
  EXPECT_EQ(alone.Wait(kLimit), 1);
  EXPECT_EQ(Err("alone").rfind("vorn-serve: cannot read the device list rack.txt: a named pipe "
                               "that no program writes\n",
                               0),
            0u)
      << Err("alone");

  const int writer = ::open(Path("rack.txt").c_str(), O_RDWR | O_CLOEXEC);  // never blocks
  ASSERT_GE(writer, 0);
  const std::string list = "a\na\n";
  ASSERT_EQ(::write(writer, list.data(), list.size()), static_cast<ssize_t>(list.size()));
  ChildProcess read;
  Start(read, kServe, "read", {"--device-list", "rack.txt", "file.bin"});
  // The list holds its writer open: the reader waits for the end, which closing gives.
  std::this_thread::sleep_for(200ms);
  ::close(writer);
  EXPECT_EQ(read.Wait(kLimit), 1);
  EXPECT_EQ(Err("read").rfind("vorn-serve: a is named twice\n", 0), 0u) << Err("read");
}

// Twenty boards in turn on one port, the line unplugged and plugged in again (a new pty behind
// the same link) after the fifth and after the tenth, each return told: every byte of every board
// checked, the twenty downloads counted and logged, one record each, and the waits cost next to no
// CPU.
TEST_F(ServePorts, StationServesTwentyBoardsAcrossAReplug) {
  const Bytes file = Pattern(64 * 1024 + 3);
  WriteFile("file.bin", file);
  auto first = std::make_unique<sim::PtyPair>();
  ASSERT_TRUE(first->Create());
  LinkTo("fixture", first->NearPath());
  ChildProcess serve;
  Start(serve, kServe, "serve",
        {"--station", "--device", Path("fixture"), "--log", "log.jsonl", "file.bin"});

  sim::TargetDownloadOptions board;
  board.size = static_cast<std::uint32_t>(file.size());
  board.block = 1000;
  board.probeUntilAnswered = true;
  board.checkExpected = true;
  board.expected = file;
  std::unique_ptr<sim::PtyPair> line = std::move(first);
  for (int n = 1; n <= 20; ++n) {
    SCOPED_TRACE("board " + std::to_string(n));
    sim::Target target(line->Far());
    const sim::TargetDownloadResult result = sim::RunTargetDownload(target, board);
    ASSERT_TRUE(result.ok) << result.error << Err("serve");
    EXPECT_EQ(result.mismatches, 0u);
    EXPECT_EQ(result.bytes, file.size());
    if (n == 5 || n == 10) {
      line->CloseFar();
      line->CloseNear();
      fs::remove(Path("fixture"));
      std::this_thread::sleep_for(1500ms);  // unplugged: a slow check or two with nothing there
      line = std::make_unique<sim::PtyPair>();
      ASSERT_TRUE(line->Create());
      LinkTo("fixture", line->NearPath());
    }
  }
  std::this_thread::sleep_for(1s);  // the station waits for the next board
  serve.Signal(SIGINT);
  EXPECT_EQ(serve.Wait(kLimit), 0) << Err("serve");
  const std::string err = Err("serve");
  EXPECT_TRUE(Has(err, "vorn-serve: " + Path("fixture") + ": 20 downloads ok, 0 failed\n")) << err;
  EXPECT_TRUE(Has(err, Path("fixture") + ": download 20 done, served ")) << err;
  EXPECT_TRUE(Has(err, "hung up; waiting for it to come back")) << err;
  // Named before where it leads now, and at each return.
  const std::string back = Path("fixture") + ": " + Path("fixture") + " (now /dev/pts/";
  const std::size_t once = err.find(back);
  ASSERT_NE(once, std::string::npos) << err;
  EXPECT_NE(err.find(back, once + 1), std::string::npos) << err;
  // A spinning wait would have burnt a core for the seconds it waited.
  EXPECT_LT(serve.CpuSeconds(), 1.5) << err;

  // The port opened twice, and each download started and ended, in turn.
  std::vector<std::string> events;
  std::vector<std::string> ended;
  std::ifstream log(Path("log.jsonl"));
  for (std::string text; std::getline(log, text);) {
    std::optional<testing_support::JsonValue> record = testing_support::ParseJson(text);
    ASSERT_TRUE(record && record->Has("event") && record->Has("download")) << text;
    const std::string& event = (*record)["event"].text;
    events.push_back(event + " " + (*record)["download"].text);
    if (event == "ended" && (*record)["covered"].text == std::to_string(file.size())) {
      ended.push_back((*record)["download"].text);
    }
  }
  std::vector<std::string> expected = {"opened 1"};
  for (int n = 1; n <= 20; ++n) {
    expected.push_back("started " + std::to_string(n));
    expected.push_back("ended " + std::to_string(n));
    if (n == 5 || n == 10) expected.push_back("opened " + std::to_string(n + 1));
  }
  EXPECT_EQ(events, expected);
  EXPECT_EQ(ended.size(), 20u);
}

// A board that hangs up mid-download is a failed download and the station goes on with the
// next; the idle time-out counts only while a board is being served, not while the station
// waits for one. Ctrl-C then ends it with the failure's status. The board after the hang-up
// is a new one: the failed board's record holds its bytes only, the new board's its own.
TEST_F(ServePorts, StationCountsAFailedBoardAndGoesOn) {
  WriteFile("file.bin", Pattern(200000));
  ChildProcess serve;
  Start(serve, kServe, "serve",
        {"--station", "--idle-timeout", "0.5", "--device", Path("fixture"), "--log", "log.jsonl",
         "file.bin"});
  const std::vector<std::vector<std::string>> boards = {{}, {"--hang-up-at", "40000"}, {}};
  for (std::size_t n = 0; n < boards.size(); ++n) {
    std::this_thread::sleep_for(1500ms);  // longer than the idle time-out: no board there
    std::vector<std::string> args = {"--pty-link", "fixture", "--expect", "file.bin"};
    args.insert(args.end(), boards[n].begin(), boards[n].end());
    ChildProcess board;
    Start(board, kTarget, "board" + std::to_string(n), args);
    EXPECT_EQ(board.Wait(kLimit), n == 1 ? 6 : 0) << Err("board" + std::to_string(n));
  }
  const std::string done = Path("fixture") + ": download 3 done";
  for (int i = 0; i < 500 && !Has(Err("serve"), done); ++i) std::this_thread::sleep_for(10ms);
  serve.Signal(SIGINT);
  EXPECT_EQ(serve.Wait(kLimit), 4) << Err("serve");
  const std::string err = Err("serve");
  EXPECT_TRUE(Has(err, Path("fixture") + ": download 2 failed: hung up before the end\n")) << err;
  EXPECT_TRUE(Has(err, "vorn-serve: " + Path("fixture") +
                           ": 2 downloads ok, 1 failed (exit 4): hung up before the end\n"))
      << err;
  EXPECT_TRUE(Has(err, "vorn-serve: station ended: 2 downloads ok, 1 failed; exit status 4\n"))
      << err;
  EXPECT_FALSE(Has(err, "silent")) << err;

  std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> figures;  // bytes, covered
  std::ifstream log(Path("log.jsonl"));
  for (std::string text; std::getline(log, text);) {
    std::optional<testing_support::JsonValue> record = testing_support::ParseJson(text);
    ASSERT_TRUE(record && record->Has("event") && record->Has("download")) << text;
    const std::string& event = (*record)["event"].text;
    if (event != "ended" && event != "failed") continue;
    figures[event + " " + (*record)["download"].text] = {
        std::stoull((*record)["bytes_served"].text), std::stoull((*record)["covered"].text)};
  }
  ASSERT_EQ(figures.size(), 3u);
  const auto failed = figures["failed 2"];
  EXPECT_GE(failed.second, 40000u);
  EXPECT_LT(failed.first, 80000u);  // not the new board's 200000 besides
  EXPECT_LE(failed.second, failed.first);
  const std::pair<std::uint64_t, std::uint64_t> whole = {200000, 200000};
  EXPECT_EQ(figures["ended 1"], whole);
  EXPECT_EQ(figures["ended 3"], whole);
}

}  // namespace
}  // namespace vorn
