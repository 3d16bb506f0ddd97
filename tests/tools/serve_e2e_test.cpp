// vorn-serve as a program, against vorn-target and against a target played by the test over
// a pty.
#include <gtest/gtest.h>
#include <sys/inotify.h>

#include "support/tools_e2e.h"

namespace vorn {
namespace {

using namespace tool_test;

// --- vorn-serve against vorn-target -----------------------------------------------------

struct DownloadCase {
  std::uint32_t size;
  unsigned block;
  bool viaConfigIni;  // no --device: ./config.ini names Com1, which is ./COM1
};

class ServeToTarget : public ToolsE2e, public testing::WithParamInterface<DownloadCase> {};

TEST_P(ServeToTarget, EveryByteArrivesAndBothExitZero) {
  const auto [size, block, viaConfigIni] = GetParam();
  const Bytes file = Pattern(size);
  WriteFile("file.bin", file);
  // The target's link is behind ./COM1, which the test keeps: with config.ini's Com1,
  // vorn-serve finds ./COM1 whatever becomes of the target.
  LinkCom1To("line");
  ChildProcess target;
  Start(target, kTarget, "target",
        {"--pty-link", "line", "--probe-until-answered", "--expect", "file.bin", "--out", "got.bin",
         "--block", std::to_string(block), "--json"});
  ASSERT_TRUE(WaitForPath("line"));

  std::vector<std::string> serveArgs = {"file.bin"};
  if (viaConfigIni) std::ofstream(Path("config.ini")) << "8\n0\n0\nNone\nCom1\n115200\n1\n";
  if (!viaConfigIni) serveArgs = {"--device", Path("COM1"), "file.bin"};
  EXPECT_EQ(Run(kServe, "serve", serveArgs), 0) << Err("serve");
  ASSERT_EQ(target.Wait(kLimit), 0) << Err("target");

  const std::string json = Out("target");
  EXPECT_NE(json.find("\"ok\":true"), std::string::npos) << json;
  EXPECT_NE(json.find("\"bytes\":" + std::to_string(size) + ","), std::string::npos) << json;
  EXPECT_EQ(ReadBytes("got.bin"), file);
  EXPECT_NE(Err("serve").find("served " + std::to_string(size) + "/" + std::to_string(size)),
            std::string::npos)
      << Err("serve");
  EXPECT_FALSE(fs::is_symlink(Path("line"))) << "the link outlived the target";
}

INSTANTIATE_TEST_SUITE_P(Sizes, ServeToTarget,
                         testing::Values(DownloadCase{0, 4096, true}, DownloadCase{1, 4096, false},
                                         DownloadCase{1, 1, false},
                                         DownloadCase{3 * 1024 * 1024 + 5, 4096, true},
                                         DownloadCase{3 * 1024 * 1024 + 5, 65535, false},
                                         DownloadCase{2 * 1024 * 1024, 1000, false}));

// --- usage and failures of vorn-serve ---------------------------------------------------

struct UsageCase {
  std::vector<std::string> args;
  std::string reason;
};

class ServeBadUsage : public ToolsE2e, public testing::WithParamInterface<UsageCase> {};

TEST_P(ServeBadUsage, ExitsOneWithAReasonAndTheUsageHint) {
  WriteFile("f", Pattern(10));
  GuardCom1();
  EXPECT_EQ(Run(kServe, "serve", GetParam().args), 1);
  const std::string err = Err("serve");
  EXPECT_EQ(err, "vorn-serve: " + GetParam().reason + "\n" +
                     "Usage: vorn-serve [options] FILE (try vorn-serve --help)\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ServeBadUsage,
    testing::Values(
        UsageCase{{"--bogus", "f"}, "unknown option --bogus"}, UsageCase{{}, "no file given"},
        UsageCase{{"--speed", "0", "f"}, "bad value for --speed: '0'"},
        UsageCase{{"--speed", "fast", "f"}, "bad value for --speed: 'fast'"},
        UsageCase{{"--speed=96OO", "f"}, "bad value for --speed: '96OO'"},
        UsageCase{{"f", "--speed"}, "--speed needs a value"},
        UsageCase{{"--parity", "Even", "f"}, "bad value for --parity: 'Even'"},
        UsageCase{{"--stop-bits", "3", "f"}, "bad value for --stop-bits: '3'"},
        UsageCase{{"--idle-timeout", "-1", "f"}, "bad value for --idle-timeout: '-1'"},
        UsageCase{{"--idle-timeout", "1e300", "f"}, "bad value for --idle-timeout: '1e300'"},
        UsageCase{{"f", "g"}, "one file at a time (got g as well)"},
        UsageCase{{"--config", "missing.ini", "f"}, "cannot read the settings file missing.ini"},
        UsageCase{{"--json", "f"}, "--json goes with --list"},
        // Lines no driver takes, refused before the file is read or a device tried.
        UsageCase{{"f"},
                  "no device named: give --device DEVICE (vorn-serve --list shows this "
                  "machine's), --device-list FILE, or a config.ini with a port in this folder"},
        UsageCase{{"--device", "COM1", "--data-bits", "4", "f"},
                  "no line has 4 data bits and 1 stop bits (COM1): a line has 5 to 8 data bits"},
        UsageCase{{"-d", "COM1", "--stop-bits", "1.5", "f"},
                  "no line has 8 data bits and 1.5 stop bits (COM1): 1.5 stop bits go only with "
                  "5 data bits"},
        UsageCase{{"--device", "d,data-bits=5,stop-bits=2", "f"},
                  "no line has 5 data bits and 2 stop bits (d): 2 stop bits do not go with 5 "
                  "data bits"}));

// This machine's devices, read from its device database: the same ports either way.
TEST_F(ToolsE2e, ListGivesTheSamePortsAsTextAndAsJson) {
  GuardCom1();
  ASSERT_EQ(Run(kServe, "text", {"--list", "--device", "./COM1"}), 0) << Err("text");
  ASSERT_EQ(Run(kServe, "json", {"--list", "--json", "--device", "./COM1"}), 0) << Err("json");
  const std::string json = Out("json");
  ASSERT_GE(json.size(), 3u);
  EXPECT_EQ(json.front(), '[');
  EXPECT_EQ(json.substr(json.size() - 2), "]\n");
  std::istringstream text(Out("text"));
  std::size_t ports = 0;
  for (std::string line; std::getline(text, line);) {
    if (line.empty() || line[0] == ' ') continue;
    ++ports;
    const std::string path = line.substr(0, line.find(' '));
    EXPECT_NE(json.find("{\"path\": \"" + path + "\""), std::string::npos) << path << json;
  }
  std::size_t objects = 0;
  for (std::size_t at = json.find("{\"path\""); at != std::string::npos;
       at = json.find("{\"path\"", at + 1)) {
    ++objects;
  }
  EXPECT_EQ(objects, ports) << json;
}

// ./config.ini found in the working directory is held to the same rules as --config.
TEST_F(ToolsE2e, UnusableSettingsFileExitsOneNamingIt) {
  WriteFile("f", Pattern(10));
  GuardCom1();
  std::ofstream(Path("config.ini")) << "8\n0\n0\nNone\nCom1\n-1\n1\n";
  EXPECT_EQ(Run(kServe, "serve", {"--idle-timeout", "0.1", "f"}), 1);
  EXPECT_EQ(Err("serve"),
            "vorn-serve: bad speed in the settings file config.ini: '-1' (1 to 2147483647 bit/s; "
            "--speed overrides it)\nUsage: vorn-serve [options] FILE (try vorn-serve --help)\n");

  fs::remove(Path("config.ini"));
  fs::create_directory(Path("config.ini"));
  EXPECT_EQ(Run(kServe, "serve", {"--idle-timeout", "0.1", "f"}), 1);
  EXPECT_EQ(Err("serve"),
            "vorn-serve: cannot read the settings file config.ini\n"
            "Usage: vorn-serve [options] FILE (try vorn-serve --help)\n");
}

// Neither --device, a device list nor a config.ini: COM1 would be /dev/ttyS0, never opened
// unnamed (often the console). ./COM1 leads to a file the test watches: nothing opens it.
TEST_F(ToolsE2e, NoDeviceNamedExitsOneAndOpensNothing) {
  WriteFile("f", Pattern(10));
  WriteFile("watched", Pattern(3));
  LinkCom1To(Path("watched"));
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, Path("watched").c_str(), IN_OPEN), 0);
  EXPECT_EQ(Run(kServe, "serve", {"-v", "f"}), 1);
  EXPECT_EQ(Err("serve"),
            "vorn-serve: no device named: give --device DEVICE (vorn-serve --list shows this "
            "machine's), --device-list FILE, or a config.ini with a port in this folder\n"
            "Usage: vorn-serve [options] FILE (try vorn-serve --help)\n");
  char events[4096];
  EXPECT_LT(read(watch, events, sizeof events), 0) << "./COM1 was opened";
  close(watch);
}

TEST_F(ToolsE2e, MissingDeviceExitsTwoNamingIt) {
  WriteFile("f", Pattern(10));
  EXPECT_EQ(Run(kServe, "serve", {"--device", Path("no-such-tty"), "f"}), 2);
  EXPECT_EQ(Err("serve"),
            "vorn-serve: cannot open " + Path("no-such-tty") + ": No such file or directory\n");
}

TEST_F(ToolsE2e, DeviceThatIsNoTtyExitsTwo) {
  WriteFile("f", Pattern(10));
  WriteFile("plain", Pattern(10));
  EXPECT_EQ(Run(kServe, "serve", {"--device", Path("plain"), "f"}), 2);
  EXPECT_NE(Err("serve").find(Path("plain") + ": it is not a serial device"), std::string::npos)
      << Err("serve");
}

TEST_F(ToolsE2e, MissingOrUnreadableFileExitsThree) {
  GuardCom1();
  EXPECT_EQ(Run(kServe, "serve", {"--device", Path("COM1"), "absent.bin"}), 3);
  EXPECT_EQ(Err("serve"), "vorn-serve: cannot read absent.bin: No such file or directory\n");

  fs::create_directory(Path("folder"));
  EXPECT_EQ(Run(kServe, "serve", {"-d", "COM1", "folder"}), 3);
  EXPECT_EQ(Err("serve"), "vorn-serve: cannot read folder: it is a directory\n");

  // With no writer, opening it would wait for ever.
  ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
  EXPECT_EQ(Run(kServe, "serve", {"-d", "COM1", "pipe"}), 3);
  EXPECT_EQ(Err("serve"), "vorn-serve: cannot read pipe: it is a named pipe\n");

  if (geteuid() != 0) {  // root reads it anyway
    WriteFile("locked.bin", Pattern(10));
    chmod(Path("locked.bin").c_str(), 0);
    EXPECT_EQ(Run(kServe, "serve", {"-d", "COM1", "locked.bin"}), 3);
    EXPECT_EQ(Err("serve"), "vorn-serve: cannot read locked.bin: Permission denied\n");
  }
}

// --- the target going away or silent ----------------------------------------------------

class ServeAgainstTestTarget : public ToolsE2e {
 protected:
  void SetUp() override {
    ToolsE2e::SetUp();
    ASSERT_TRUE(pty_.Create());
  }

  // Starts vorn-serve on the pty and waits until it answers a probe.
  void StartServing(ChildProcess& serve, std::vector<std::string> extra = {}) {
    WriteFile("file.bin", Pattern(200000));
    std::vector<std::string> args = {"--device", pty_.NearPath()};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back("file.bin");
    Start(serve, kServe, "serve", args);
    sim::Target target(pty_.Far());
    Status answered = target.Probe(200ms);
    for (int i = 1; i < 250 && !answered; ++i) answered = target.Probe(200ms);
    ASSERT_TRUE(answered) << TextOf(answered) << Err("serve");
    target.DropUntilQuiet(200ms);  // a late answer to an earlier probe
  }

  sim::PtyPair pty_;
};

TEST_F(ServeAgainstTestTarget, FarSideClosingMidDownloadExitsFour) {
  ChildProcess serve;
  StartServing(serve);
  sim::Target target(pty_.Far());
  Bytes payload;
  const Status read = target.ReadBlock(0, 4096, payload, 5s);
  ASSERT_TRUE(read) << TextOf(read);
  pty_.CloseFar();
  pty_.CloseNear();
  EXPECT_EQ(serve.Wait(kLimit), 4);
  EXPECT_NE(Err("serve").find("hung up before the end"), std::string::npos) << Err("serve");
  // A spinning wait would have burnt a core for as long as it ran.
  EXPECT_LT(serve.CpuSeconds(), 1.0);
}

TEST_F(ServeAgainstTestTarget, SilentTargetGivesExitFiveWithoutSpinning) {
  ChildProcess serve;
  StartServing(serve, {"--idle-timeout", "1"});
  EXPECT_EQ(serve.Wait(kLimit), 5);
  EXPECT_NE(Err("serve").find("silent"), std::string::npos) << Err("serve");
  EXPECT_LT(serve.CpuSeconds(), 0.5);
}

struct VerboseCase {
  std::vector<std::string> args;
  std::string said;  // after the device's name
};

class ServeVerbose : public ServeAgainstTestTarget,
                     public testing::WithParamInterface<VerboseCase> {};

// A pty has no low-latency mode: serving goes on, and --verbose alone says so.
TEST_P(ServeVerbose, SaysWhatCameOfTheLowLatencyRequest) {
  ChildProcess serve;
  std::vector<std::string> args = GetParam().args;
  args.insert(args.end(), {"--idle-timeout", "0.5"});
  StartServing(serve, args);
  EXPECT_EQ(serve.Wait(kLimit), 5);
  const std::string note = "vorn-serve: " + pty_.NearPath() + ": ";
  const std::string err = Err("serve");
  const std::string origin =
      "vorn-serve: device " + pty_.NearPath() + " from the command line, 115200 bit/s by default\n";
  if (GetParam().said.empty()) {
    EXPECT_EQ(err.find(note), std::string::npos) << err;
    EXPECT_EQ(err.find(origin), std::string::npos) << err;
  } else {
    EXPECT_NE(err.find(note + GetParam().said + "\n"), std::string::npos) << err;
    EXPECT_EQ(err.find(origin), 0u) << err;  // first, before the device is opened
  }
}

INSTANTIATE_TEST_SUITE_P(
    Options, ServeVerbose,
    testing::Values(VerboseCase{{}, ""},
                    VerboseCase{{"--verbose"},
                                "the driver has no low-latency mode; its latency is left as it is"},
                    VerboseCase{{"--verbose", "--no-low-latency"},
                                "low-latency mode not asked for (--no-low-latency)"}));

// Each signal gives the shells' 128 + n; all three used to give 130.
TEST_F(ServeAgainstTestTarget, InterruptClosesThePortAndExitsWith128PlusTheSignal) {
  for (const auto& [signal, status] : {std::pair{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}}) {
    ChildProcess serve;
    StartServing(serve);
    serve.Signal(signal);
    EXPECT_EQ(serve.Wait(kLimit), status) << "signal " << signal;
    EXPECT_NE(Err("serve").find("interrupted"), std::string::npos) << Err("serve");
    // The port is free again: the next round opens it for exclusive use at once.
  }
}

TEST_F(ServeAgainstTestTarget, TargetComplaintsAreWarningsAndServingGoesOn) {
  ChildProcess serve;
  StartServing(serve);
  const std::uint8_t oops[] = {0x02, 0x03, 0x03, 0x02, 0x07, 0x03};
  ASSERT_EQ(write(pty_.Far(), oops, sizeof oops), static_cast<ssize_t>(sizeof oops));
  sim::Target target(pty_.Far());
  Bytes payload;
  const Status read = target.ReadBlock(100, 10, payload, 5s);
  ASSERT_TRUE(read) << TextOf(read);
  const Bytes file = Pattern(200000);
  EXPECT_EQ(payload, Bytes(file.begin() + 100, file.begin() + 110));
  ASSERT_TRUE(target.SendEnd());
  EXPECT_EQ(serve.Wait(kLimit), 0);
  const std::string err = Err("serve");
  EXPECT_NE(err.find("vorn-serve: warning: Ooops\n"), std::string::npos) << err;
  EXPECT_NE(err.find("vorn-serve: warning: Error\n"), std::string::npos) << err;
}

// --- a target that stops reading, and the last reply -----------------------------------

Bytes BlockRequest(std::uint32_t offset, std::uint16_t length) {
  Bytes frame(kBlockRequestSize);
  RequestFrame{length, offset}.ToBlockRequest(frame.data());
  return frame;
}

Bytes BlockReply(const Bytes& file, std::uint32_t offset, std::uint16_t length) {
  Bytes reply = {0x02, 0x02};
  reply.insert(reply.end(), file.begin() + offset, file.begin() + offset + length);
  reply.push_back(0x03);
  return reply;
}

// Reads count bytes at the target's end, or what came before the time ran out.
Bytes ReadAtTarget(int far, std::size_t count, std::chrono::milliseconds limit) {
  Bytes got;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::uint8_t buf[4096];
  while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
    pollfd p{far, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    ssize_t n = read(far, buf, std::min(sizeof buf, count - got.size()));
    if (n <= 0) break;
    got.insert(got.end(), buf, buf + n);
  }
  return got;
}

bool SendAtTarget(int far, const Bytes& bytes) {
  return write(far, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

// A block request behind the end request in one batch is answered, and the answer reaches
// the target whole although vorn-serve closes the port right after: what it wrote last is
// not taken back. The short reply is read only once vorn-serve has exited; the whole-block
// reply, larger than the line holds, while it runs, as a target reads.
TEST_F(ServeAgainstTestTarget, ReplyBehindTheEndReachesTheTargetWhole) {
  const Bytes file = Pattern(200000);
  for (std::uint32_t round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const bool whole = round % 2 == 1;
    const std::uint16_t length = whole ? 65535 : 4096;
    const std::uint32_t offset = round * 1000;
    ChildProcess serve;
    StartServing(serve);
    Bytes batch = {0x02, 0x0A, 0x03};
    const Bytes block = BlockRequest(offset, length);
    batch.insert(batch.end(), block.begin(), block.end());
    ASSERT_TRUE(SendAtTarget(pty_.Far(), batch));
    Bytes reply;
    if (whole) reply = ReadAtTarget(pty_.Far(), length + 3u, 20s);
    ASSERT_EQ(serve.Wait(kLimit), 0) << Err("serve");
    if (!whole) reply = ReadAtTarget(pty_.Far(), length + 3u, 5s);
    ASSERT_EQ(reply, BlockReply(file, offset, length));
  }
}

class StalledTarget : public ServeAgainstTestTarget {
 protected:
  // Once it answers, only vorn-serve holds the near side, so that the far side sees it let go.
  void StartServingAlone(ChildProcess& serve, std::vector<std::string> extra = {}) {
    StartServing(serve, std::move(extra));
    pty_.CloseNear();
  }

  // Asks for a whole block and reads none of it: vorn-serve's write then waits, for 13.4 s
  // at 115200 bit/s before its deadline.
  void StallTheReply() {
    ASSERT_TRUE(SendAtTarget(pty_.Far(), BlockRequest(0, 65535)));
    for (int i = 0; i < 500 && Waiting() < 4095; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_GE(Waiting(), 4095u) << "the reply never filled the line";
    std::this_thread::sleep_for(100ms);  // the write is waiting for room now
  }

  std::size_t Waiting() const {
    int waiting = 0;
    ioctl(pty_.Far(), FIONREAD, &waiting);
    return static_cast<std::size_t>(waiting);
  }

  bool FarSeesHangUp() const {
    pollfd p{pty_.Far(), POLLIN, 0};
    return poll(&p, 1, 5000) > 0 && (p.revents & POLLHUP);
  }
};

struct StopCase {
  std::string name;
  std::vector<std::string> extra;
  int signal;  // 0: none, the idle time-out stops it
  int exit;
  std::string says;
};

class StalledTargetStops : public StalledTarget, public testing::WithParamInterface<StopCase> {};

// A signal ends the waiting reply at once, and the idle time-out counts while it waits; the
// port is let go either way.
TEST_P(StalledTargetStops, EndsTheBlockedReplyAndExitsWithThePortReleased) {
  const StopCase& c = GetParam();
  ChildProcess serve;
  StartServingAlone(serve, c.extra);
  StallTheReply();
  if (c.signal != 0) serve.Signal(c.signal);
  EXPECT_EQ(serve.Wait(kLimit), c.exit) << Err("serve");
  EXPECT_TRUE(FarSeesHangUp());
  EXPECT_NE(Err("serve").find(c.says), std::string::npos) << Err("serve");
  // Given up for the stop, not run into the reply's deadline.
  EXPECT_EQ(Err("serve").find("Incomplete written"), std::string::npos) << Err("serve");
}

INSTANTIATE_TEST_SUITE_P(
    Stops, StalledTargetStops,
    testing::Values(StopCase{"SIGINT", {}, SIGINT, 130, "interrupted"},
                    StopCase{"SIGTERM", {}, SIGTERM, 143, "interrupted"},
                    StopCase{"SIGHUP", {}, SIGHUP, 129, "interrupted"},
                    StopCase{"IdleTimeOut", {"--idle-timeout", "1"}, 0, 5, "silent"}),
    [](const testing::TestParamInfo<StopCase>& p) { return p.param.name; });

// A target that keeps talking while its reply cannot drain is not silent, whichever thread
// writes the reply; once it stops talking the idle time-out ends the port.
TEST_F(StalledTarget, ATargetThatTalksWhileItsReplyWaitsIsNotSilent) {
  ChildProcess serve;
  StartServingAlone(serve, {"--idle-timeout", "1"});
  const auto started = std::chrono::steady_clock::now();
  StallTheReply();
  const std::uint8_t probe[] = {0x02, 0x01, 0x03};
  auto lastTalk = started;
  for (int i = 0; i < 15; ++i) {  // 3 s of requests, three idle time-outs
    ASSERT_EQ(write(pty_.Far(), probe, sizeof probe), static_cast<ssize_t>(sizeof probe));
    lastTalk = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(200ms);
  }
  EXPECT_EQ(serve.Wait(kLimit), 5) << Err("serve");
  // Given up a time-out after the last request, not counted from the stalled reply.
  EXPECT_GE(std::chrono::steady_clock::now(), lastTalk + 900ms) << Err("serve");
  EXPECT_NE(Err("serve").find("silent"), std::string::npos) << Err("serve");
}

TEST_F(ServeAgainstTestTarget, StandardErrorWithoutAReaderDoesNotStopServing) {
  int pipeEnds[2];
  ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
  close(pipeEnds[0]);  // the reader is gone before the first warning
  WriteFile("file.bin", Pattern(200000));
  ChildProcess serve;
  ASSERT_TRUE(serve.Start({kServe, "--device", pty_.NearPath(), "file.bin"}, dir_,
                          Path("serve.out"), pipeEnds[1]));
  close(pipeEnds[1]);
  sim::Target target(pty_.Far());
  Status answered = target.Probe(200ms);
  for (int i = 1; i < 250 && !answered; ++i) answered = target.Probe(200ms);
  ASSERT_TRUE(answered) << TextOf(answered);
  target.DropUntilQuiet(200ms);

  // "Ooops" mid-transfer makes a warning on the closed pipe; serving goes on.
  const std::uint8_t oops[] = {0x02, 0x03, 0x03};
  ASSERT_EQ(write(pty_.Far(), oops, sizeof oops), static_cast<ssize_t>(sizeof oops));
  const Bytes file = Pattern(200000);
  Bytes payload;
  for (std::uint32_t offset = 0; offset < 3 * 4096; offset += 4096) {
    const Status read = target.ReadBlock(offset, 4096, payload, 5s);
    ASSERT_TRUE(read) << TextOf(read);
    EXPECT_EQ(payload, Bytes(file.begin() + offset, file.begin() + offset + 4096));
  }
  ASSERT_TRUE(target.SendEnd());
  EXPECT_EQ(serve.Wait(kLimit), 0);  // not 141, killed by SIGPIPE
}

// --- vorn-serve with a terminal for its standard error ----------------------------------

TEST_F(ToolsE2e, TerminalGetsTheSummaryAfterTheProgressLine) {
  WriteFile("file.bin", Pattern(60000));
  int terminal = -1, terminalSide = -1;
  ASSERT_EQ(openpty(&terminal, &terminalSide, nullptr, nullptr, nullptr), 0);
  ChildProcess target;
  Start(target, kTarget, "target", {"--pty-link", "./COM1", "--expect", "file.bin"});
  ASSERT_TRUE(WaitForPath("COM1"));
  ChildProcess serve;
  ASSERT_TRUE(serve.Start({kServe, "--device", Path("COM1"), "file.bin"}, dir_, Path("serve.out"),
                          terminalSide));
  EXPECT_EQ(serve.Wait(kLimit), 0);
  EXPECT_EQ(target.Wait(kLimit), 0) << Err("target");

  // Our side of the terminal stays open, so what the program wrote is still there to read.
  std::string written;
  fcntl(terminal, F_SETFL, O_NONBLOCK);
  char chunk[4096];
  for (ssize_t n; (n = read(terminal, chunk, sizeof chunk)) > 0;) written.append(chunk, n);
  close(terminal);
  close(terminalSide);
  EXPECT_NE(written.find("\r0/60000 bytes   0%"), std::string::npos) << written;  // redrawn
  // The progress line is cleared and the summary stands in its place, as the last line.
  const std::string summary = "\r\033[Kvorn-serve: served 60000/60000 bytes in ";
  const std::size_t at = written.rfind(summary);
  ASSERT_NE(at, std::string::npos) << written;
  EXPECT_EQ(written.find('\n', at), written.size() - 1) << written;
}

}  // namespace
}  // namespace vorn
