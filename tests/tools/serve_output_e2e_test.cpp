// vorn-serve's output as a program shows it: a log or a standard error nobody reads holds up
// no port and no signal, lost records are counted, names are escaped, noise is folded and a
// station counts only real boards; the file is read steady and the open-file limit raised.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "common/sha256.h"
#include "download/vorn_protocol.h"
#include "json_value.h"
#include "sim/pty_pair.h"
#include "support/byte_pattern.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/tool_test.h"

namespace vorn {
namespace {

using namespace tool_test;
using testing_support::ChildCommand;
using testing_support::JsonValue;

class ServeOutput : public testing_support::ToolTest {
 protected:
  bool Has(const std::string& text, const std::string& part) const {
    return text.find(part) != std::string::npos;
  }
  std::size_t Count(const std::string& text, const std::string& part) const {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
      ++n;
    }
    return n;
  }
  // Waits up to 60 s for what the check finds.
  bool Within(const std::function<bool()>& check) const {
    for (int i = 0; i < 6000; ++i) {
      if (check()) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  // A simulated target serving board after board at link.
  void StartBoards(ChildProcess& target, const std::string& link) {
    Start(target, kTarget, link,
          {"--pty-link", link, "--boards", "100000", "--board-gap", "20", "--expect", "file.bin"});
    ASSERT_TRUE(WaitForPath(link));
  }
  // The records of a log, each checked to be one JSON object.
  std::vector<JsonValue> Records(const std::string& path) const {
    std::vector<JsonValue> records;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
      std::optional<JsonValue> record = testing_support::ParseJson(line);
      EXPECT_TRUE(record && record->Has("records_lost")) << line;
      if (record) records.push_back(*record);
    }
    return records;
  }
  // Ends a station with SIGINT and returns its exit status; the time it took is printed, as
  // a figure to look at (the bound is a generous time-out, not a timed assertion).
  int Interrupt(ChildProcess& serve, const char* what) {
    const auto asked = std::chrono::steady_clock::now();
    serve.Signal(SIGINT);
    const int status = serve.Wait(kLimit);
    const auto took = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked);
    std::printf("%s: ended %.3f s after SIGINT\n", what, took.count());
    return status;
  }
};

// Writes frames to the far side of a pty, as noise on a line does.
void Send(const sim::PtyPair& pty, std::initializer_list<std::uint8_t> bytes) {
  const std::vector<std::uint8_t> frame(bytes);
  EXPECT_EQ(::write(pty.Far(), frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
}

// Standard error as a pipe that a thread of the test reads: a file size limit set on the
// child does not touch it.
class ErrorPipe {
 public:
  ErrorPipe() {
    int fds[2];
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    read_ = fds[0];
    write_ = fds[1];
    reader_ = std::thread([this] {
      char buffer[4096];
      for (ssize_t n; (n = ::read(read_, buffer, sizeof buffer)) > 0;) {
        std::lock_guard guard(lock_);
        text_.append(buffer, static_cast<std::size_t>(n));
      }
    });
  }
  ~ErrorPipe() {
    CloseWrite();
    reader_.join();
    ::close(read_);
  }
  int WriteEnd() const { return write_; }
  void CloseWrite() {
    if (write_ >= 0) ::close(write_);
    write_ = -1;
  }
  std::string Text() {
    std::lock_guard guard(lock_);
    return text_;
  }

 private:
  int read_ = -1;
  int write_ = -1;
  std::thread reader_;
  std::mutex lock_;
  std::string text_;
};

// A pipe whose reader holds it open and never reads, full before the first record, under a
// station of several ports, one of them noise that ends a download a millisecond: every port
// keeps serving, the records that do not fit are counted and that is said once, and SIGINT
// ends it at once with the status of lost records.
TEST_F(ServeOutput, ALogPipeNobodyReadsStopsNoPortAndNoSignal) {
  WriteFile("file.bin", testing_support::BytePattern(8 * 1024, 3));
  const std::string fifo = Path("collector");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const int filler = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(filler, 0);
  const std::string lines(4096, '\n');
  while (::write(filler, lines.data(), lines.size()) > 0) {
  }
  ::close(filler);
  std::vector<ChildProcess> targets(3);
  for (std::size_t i = 0; i < targets.size(); ++i)
    StartBoards(targets[i], "line" + std::to_string(i));
  sim::PtyPair noise;
  ASSERT_TRUE(noise.Create());
  LinkTo("noise", noise.NearPath());
  ChildProcess serve;
  Start(serve, kServe, "serve",
        {"--station", "--log", fifo, "--device", Path("line0"), "--device", Path("line1"),
         "--device", Path("line2"), "--device", Path("noise"), "file.bin"});
  ASSERT_TRUE(Within([&] { return Has(Err("serve"), Path("noise") + ": opened\n"); }));
  // More records than the queue holds: an empty download each, until the queue is full.
  bool full = false;
  char drained[4096];
  for (int i = 1; i <= 60000 && !full; ++i) {
    Send(noise, {VORN_STX, VORN_CMD_END, VORN_ETX});
    std::this_thread::sleep_for(1ms);
    while (::read(noise.Far(), drained, sizeof drained) > 0) {
    }
    if (i % 500 == 0) full = Has(Err("serve"), " takes no more records");
  }
  EXPECT_TRUE(full) << Err("serve");
  // Every port serves board after board: five each is far past the first record.
  EXPECT_TRUE(Within([&] {
    const std::string err = Err("serve");
    for (int i = 0; i < 3; ++i) {
      if (!Has(err, Path("line" + std::to_string(i)) + ": download 5 done")) return false;
    }
    return true;
  })) << Err("serve");
  EXPECT_EQ(Interrupt(serve, "a log nobody reads"), 7) << Err("serve");
  ::close(reader);
  const std::string err = Err("serve");
  EXPECT_EQ(Count(err, " takes no more records; they are dropped until it does\n"), 1u) << err;
  EXPECT_TRUE(Has(err, " log records lost\nvorn-serve: station ended: ")) << err;
  EXPECT_TRUE(Has(err, "; exit status 7\n")) << err;
}

// Standard error a full pipe nobody reads, from the start: the boards are served and logged,
// and SIGINT still ends the station.
TEST_F(ServeOutput, AFullStandardErrorStopsNoPortAndNoSignal) {
  WriteFile("file.bin", testing_support::BytePattern(8 * 1024, 4));
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
  const std::string lines(4096, '\n');
  while (::write(fds[1], lines.data(), lines.size()) > 0) {
  }
  ::fcntl(fds[1], F_SETFL, 0);
  ChildProcess target;
  StartBoards(target, "line");
  ChildCommand command;
  command.argv = {kServe, "--station", "--log", "log.jsonl", "--device", Path("line"), "file.bin"};
  command.workDir = dir_;
  command.stderrFd = fds[1];
  ChildProcess serve;
  std::string error;
  ASSERT_TRUE(serve.Start(command, error)) << error;
  ::close(fds[1]);
  auto ended = [&] {
    std::size_t n = 0;
    for (const JsonValue& r : Records(Path("log.jsonl"))) n += r["event"].text == "ended";
    return n;
  };
  EXPECT_TRUE(Within([&] { return ended() >= 5; }));
  EXPECT_EQ(Interrupt(serve, "a full standard error"), 0);
  ::close(fds[0]);
}

// A disk full for a moment (a file size limit set on the running station, as a full disk
// fails its writes): the records lost meanwhile are warned of, counted in the summary and in
// the next record written, and the station exits with the status of lost records.
TEST_F(ServeOutput, ADiskFullForAMomentCountsTheLostRecordsInTheSummary) {
  WriteFile("file.bin", testing_support::BytePattern(4 * 1024, 5));
  ChildProcess target;
  StartBoards(target, "line");
  ErrorPipe err;
  ChildCommand command;
  command.argv = {kServe, "--station", "--log", "log.jsonl", "--device", Path("line"), "file.bin"};
  command.workDir = dir_;
  command.stderrFd = err.WriteEnd();
  ChildProcess serve;
  std::string error;
  ASSERT_TRUE(serve.Start(command, error)) << error;
  err.CloseWrite();
  auto size = [&] {
    std::error_code e;
    const auto n = fs::file_size(Path("log.jsonl"), e);
    return e ? std::uintmax_t{0} : n;
  };
  ASSERT_TRUE(Within([&] { return size() > 0; }));
  rlimit full{static_cast<rlim_t>(size()), RLIM_INFINITY};
  ASSERT_EQ(::prlimit(serve.Pid(), RLIMIT_FSIZE, &full, nullptr), 0);
  EXPECT_TRUE(Within([&] { return Has(err.Text(), ": File too large\n"); })) << err.Text();
  std::this_thread::sleep_for(500ms);
  rlimit room{RLIM_INFINITY, RLIM_INFINITY};
  ASSERT_EQ(::prlimit(serve.Pid(), RLIMIT_FSIZE, &room, nullptr), 0);
  EXPECT_TRUE(Within([&] { return Has(err.Text(), " again ("); })) << err.Text();
  EXPECT_EQ(Interrupt(serve, "a disk full for a moment"), 7) << err.Text();
  std::this_thread::sleep_for(100ms);  // the last of it through the pipe
  const std::string text = err.Text();
  const std::size_t lost = text.find(" log records lost\nvorn-serve: station ended");
  ASSERT_NE(lost, std::string::npos) << text;
  const std::size_t from = text.rfind("vorn-serve: ", lost) + std::string("vorn-serve: ").size();
  const std::string count = text.substr(from, lost - from);
  EXPECT_GT(std::stoul(count), 0u) << text;
  // Every line whole; the counts in the records grow to what the summary says, or to less
  // when the last ones were lost too.
  std::uint64_t most = 0;
  for (const JsonValue& r : Records(Path("log.jsonl"))) {
    most = std::max<std::uint64_t>(most, std::stoull(r["records_lost"].text));
  }
  EXPECT_GT(most, 0u);
  EXPECT_LE(most, std::stoull(count));
}

// Names are any bytes: one holding ESC[2J, a newline and 0xFF is printed escaped.
TEST_F(ServeOutput, NamesWithControlBytesAreEscapedOnStandardError) {
  WriteFile("file.bin", testing_support::BytePattern(100, 6));
  const std::string name = Path("x\x1b[2J\ny\xff");
  ChildProcess serve;
  Start(serve, kServe, "serve", {"--device", name, "--device", Path("other"), "file.bin"});
  EXPECT_EQ(serve.Wait(kLimit), 2);
  const std::string err = Err("serve");
  EXPECT_FALSE(Has(err, "\x1b")) << err;
  EXPECT_FALSE(Has(err, "\xff")) << err;
  EXPECT_TRUE(Has(err, Path("x\\x1b[2J\\ny\\xff") + ": cannot open ")) << err;
}

// A target's complaint 200 times a second: its warning is printed once a second with its
// count, not 200 times. And noise that forms an end request is an empty download, no board.
TEST_F(ServeOutput, ANoisyPortsWarningsAreFoldedAndABareEndIsNoBoard) {
  WriteFile("file.bin", testing_support::BytePattern(1000, 7));
  sim::PtyPair pty;
  ASSERT_TRUE(pty.Create());
  LinkTo("line", pty.NearPath());
  ChildProcess serve;
  Start(serve, kServe, "serve",
        {"--station", "--log", "log.jsonl", "--device", Path("line"), "file.bin"});
  ASSERT_TRUE(Within([&] { return Has(Err("serve"), ": opened\n"); })) << Err("serve");
  for (int i = 0; i < 400; ++i) {
    Send(pty, {VORN_STX, VORN_CMD_OOPS, VORN_ETX});
    std::this_thread::sleep_for(5ms);
  }
  Send(pty, {VORN_STX, VORN_CMD_END, VORN_ETX});
  ASSERT_TRUE(Within([&] { return Has(Err("serve"), " empty: "); })) << Err("serve");
  std::this_thread::sleep_for(200ms);
  char drained[4096];
  while (::read(pty.Far(), drained, sizeof drained) > 0) {
  }
  EXPECT_EQ(Interrupt(serve, "a noisy port"), 0) << Err("serve");
  const std::string err = Err("serve");
  const std::size_t said = Count(err, ": warning: Ooops");
  EXPECT_GE(said, 2u) << err;
  EXPECT_LE(said, 12u) << err;
  EXPECT_TRUE(Has(err, ": warning: Ooops (repeated ")) << err;
  EXPECT_TRUE(Has(err, Path("line") + ": download 1 empty: the target ended the download without "
                                      "asking for a block\n"))
      << err;
  EXPECT_TRUE(Has(err, ": 0 downloads ok, 0 failed, 1 empty\n")) << err;
  EXPECT_TRUE(Has(err, "station ended: 0 downloads ok, 0 failed, 1 empty; exit status 0\n")) << err;
  std::vector<std::string> events;
  for (const JsonValue& r : Records(Path("log.jsonl"))) {
    events.push_back(
        r["event"].text + " " +
        (r["result"].kind == JsonValue::Kind::kNull ? std::string("null") : r["result"].text));
  }
  EXPECT_EQ(events, (std::vector<std::string>{"opened null", "failed empty"}));
}

// An image copied in again and again as the station starts: vorn-serve serves one whole copy
// of it (the log's digest is that of a version written whole), or refuses it with status 3
// when it never read it steady; it never serves a half-written one.
TEST_F(ServeOutput, AFileRewrittenInALoopIsServedWholeOrNotAtAll) {
  constexpr std::size_t kSize = 256 * 1024;
  std::set<std::string> whole;
  for (int v = 0; v < 256; ++v) {
    const std::vector<std::uint8_t> bytes(kSize, static_cast<std::uint8_t>(v));
    whole.insert(tools::Sha256Hex(bytes.data(), bytes.size()));
  }
  sim::PtyPair pty;
  ASSERT_TRUE(pty.Create());
  LinkTo("line", pty.NearPath());
  WriteFile("file.bin", std::vector<std::uint8_t>(kSize, 0));
  std::atomic<bool> stop{false};
  std::thread copier([&] {
    std::vector<char> chunk(4096);
    for (int v = 1; !stop; v = (v + 1) % 256) {
      std::fill(chunk.begin(), chunk.end(), static_cast<char>(v));
      std::ofstream out(Path("file.bin"), std::ios::binary | std::ios::trunc);
      for (std::size_t at = 0; at < kSize; at += chunk.size()) {
        out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        out.flush();
      }
    }
  });
  int refused = 0;
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    const std::string name = "serve" + std::to_string(run);
    fs::remove(Path("log.jsonl"));
    ChildProcess serve;
    Start(serve, kServe, name,
          {"--station", "--log", "log.jsonl", "--device", Path("line"), "file.bin"});
    int status = serve.Wait(3s);
    if (status == -1) {
      ASSERT_TRUE(Within([&] { return Has(Err(name), ": opened\n"); })) << Err(name);
      status = Interrupt(serve, "a file rewritten in a loop");
      EXPECT_EQ(status, 0) << Err(name);
      const std::vector<JsonValue> records = Records(Path("log.jsonl"));
      ASSERT_FALSE(records.empty());
      EXPECT_EQ(whole.count(records[0]["sha256"].text), 1u) << "a half-written copy was served";
    } else {
      EXPECT_EQ(status, 3) << Err(name);
      EXPECT_TRUE(
          Has(Err(name), "file.bin kept changing while it was read (5 tries); not served\n"))
          << Err(name);
      ++refused;
    }
  }
  stop = true;
  copier.join();
  std::printf("a file rewritten in a loop: refused %d of 3 runs\n", refused);
}

// util-linux's, which every Debian has.
const std::string kPrlimit = "/usr/bin/prlimit";

// Runs vorn-serve with a soft and a hard limit of open files of its own.
void StartLimited(ChildProcess& serve, const std::string& dir, const std::string& name,
                  const std::string& limits, std::vector<std::string> args) {
  args.insert(args.begin(), {kPrlimit, "--nofile=" + limits, "--", kServe});
  ASSERT_TRUE(serve.Start(args, dir, dir + "/" + name + ".out", dir + "/" + name + ".err"));
}

// A device list longer than the open-file limit allows: refused before anything is opened,
// with the number needed, when the hard limit is too low; served whole when vorn-serve may
// raise its soft limit.
TEST_F(ServeOutput, ADeviceListPastTheOpenFileLimitRaisesItOrSaysWhatItNeeds) {
  if (!fs::exists(kPrlimit)) GTEST_SKIP() << kPrlimit << " is not there";
  WriteFile("file.bin", testing_support::BytePattern(100, 8));
  constexpr int kPorts = 40;
  std::vector<std::unique_ptr<sim::PtyPair>> lines;
  std::ofstream list(Path("rack.txt"));
  for (int i = 0; i < kPorts; ++i) {
    lines.push_back(std::make_unique<sim::PtyPair>());
    ASSERT_TRUE(lines.back()->Create());
    list << lines.back()->NearPath() << "\n";
  }
  list.close();
  ChildProcess refused;
  StartLimited(refused, dir_, "refused", "64:64",
               {"--station", "--log", "log.jsonl", "--device-list", "rack.txt", "file.bin"});
  EXPECT_EQ(refused.Wait(kLimit), 1) << Err("refused");
  EXPECT_EQ(Err("refused"),
            "vorn-serve: 40 ports need up to 152 open files, but this process may open no more "
            "than 64 (the hard limit of ulimit -n)\n");
  EXPECT_FALSE(fs::exists(Path("log.jsonl"))) << "opened before it said";

  ChildProcess serve;
  StartLimited(serve, dir_, "serve", "64:4096",
               {"--station", "--device-list", "rack.txt", "file.bin"});
  EXPECT_TRUE(Within([&] { return Count(Err("serve"), ": opened\n") == kPorts; })) << Err("serve");
  EXPECT_EQ(Interrupt(serve, "40 ports under a soft limit of 64"), 0) << Err("serve");
  EXPECT_FALSE(Has(Err("serve"), "Too many open files")) << Err("serve");
}

}  // namespace
}  // namespace vorn
