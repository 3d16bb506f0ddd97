// vorn-serve's --log records.
#include "vorn-serve/serve_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "download/download_service.h"
#include "download/frame_assembler.h"
#include "json_value.h"
#include "os/os.h"
#include "port/port_session.h"
#include "support/status_text.h"
#include "support/temp_dir.h"
#include "vorn-serve/port_log.h"
#include "vorn-serve/serve_exit.h"
#include "vorn-serve/serve_writer.h"

namespace vorn::tools {
namespace {

using testing_support::JsonValue;
using testing_support::TextOf;
using Kind = JsonValue::Kind;
using namespace std::chrono_literals;

// The day and the time of day are given apart so the expected text can be checked by hand: day 0
// is 1970-01-01, day 19782 is 2024-02-29 and day 20809 is 2026-12-22.
std::chrono::system_clock::time_point At(int days, std::chrono::milliseconds since) {
  return std::chrono::system_clock::time_point(std::chrono::days(days) + since);
}

struct TimeCase {
  std::chrono::system_clock::time_point time;
  const char* text;
};

class UtcTimes : public testing::TestWithParam<TimeCase> {};

TEST_P(UtcTimes, AreIso8601WithMilliseconds) {
  EXPECT_EQ(IsoUtcTime(GetParam().time), GetParam().text);
}

// The cases are the epoch itself, an ordinary time, and the last millisecond of a leap day, which
// must neither roll over into March nor lose its leading digits. The remaining case adds 999999
// microseconds to midnight and must give .999.
INSTANTIATE_TEST_SUITE_P(
    Log, UtcTimes,
    testing::Values(TimeCase{At(0, 0ms), "1970-01-01T00:00:00.000Z"},
                    TimeCase{At(20809, 11h + 25min + 20s + 123ms), "2026-12-22T11:25:20.123Z"},
                    TimeCase{At(19782, 24h - 1ms), "2024-02-29T23:59:59.999Z"},
                    // Microseconds are cut, not rounded into the next second.
                    TimeCase{At(19782, 0ms) + std::chrono::microseconds(999999),
                             "2024-02-29T00:00:00.999Z"}));

// The record that the formatting and writing tests start from. Its numbers agree with each other:
// the gaps [100, 150) and [950, 1000) leave 900 of 1000 bytes covered, 1100 served bytes mean 200
// were sent again, and 1100 / 1.5 s gives the rate 733.3. The file name holds a quote, a
// backslash, a newline and a control byte, so a writer that fails to escape any of them breaks the
// one-line JSON that ParsedLine checks.
LogRecord Ended() {
  LogRecord r;
  r.time = At(20809, 11h + 25min + 20s + 123ms);
  r.event = LogEvent::kEnded;
  r.device = "/dev/ttyUSB0";
  r.byId = "usb-FTDI_FT232R_A1-if00-port0";
  r.file = "fw \"rev 2\"\\\n\x01.bin";
  r.size = 1000;
  r.sha256 = "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0";
  r.bytesServed = 1100;
  r.covered = 900;
  r.missing = {{100, 150}, {950, 1000}};
  r.missingRanges = 2;
  r.durationSeconds = 1.5;
  r.rate = 733.3;
  r.result = LogResult::kIncomplete;
  r.reason = "the target ended before the file was covered";
  r.download = 3;
  r.recordsLost = 7;
  return r;
}

// The whole set of keys a line may have. ParsedLine demands each of them and the same count, so a
// field added to the record must be added here too.
const char* const kFields[] = {
    "time",   "event",        "device",  "by_id",    "file",           "size",
    "sha256", "bytes_served", "covered", "missing",  "missing_ranges", "duration_s",
    "rate",   "result",       "reason",  "download", "records_lost"};

// Checks the form that lines share and returns the parsed object for checks of its values. The
// line comes without its final newline, since a newline found here counts as a record split in
// two. It returns a value, so it can only use EXPECT; a line that does not parse gives an empty
// JsonValue, and loops test Has() on the result to skip such a line instead of reporting it again
// field by field.
JsonValue ParsedLine(const std::string& line) {
  EXPECT_FALSE(line.empty());
  EXPECT_EQ(line.find('\n'), std::string::npos) << "one record, one line";
  std::optional<JsonValue> value = testing_support::ParseJson(line);
  EXPECT_TRUE(value) << "not JSON: " << line;
  if (!value) return {};
  EXPECT_EQ(value->kind, Kind::kObject);
  for (const char* field : kFields) EXPECT_TRUE(value->Has(field)) << field << " in " << line;
  // Together with the loop above, an equal count leaves no room for a key that kFields does not
  // name.
  EXPECT_EQ(value->object.size(), std::size(kFields));
  return *value;
}

TEST(LogRecord, IsOneJsonObjectOnOneLineWithEveryField) {
  const std::string text = FormatLogRecord(Ended());
  // ASSERT, because the next line cuts off the last character on the strength of this.
  ASSERT_EQ(text.back(), '\n');
  JsonValue v = ParsedLine(text.substr(0, text.size() - 1));
  EXPECT_EQ(v["time"].text, "2026-12-22T11:25:20.123Z");
  EXPECT_EQ(v["event"].text, "ended");
  EXPECT_EQ(v["device"].text, "/dev/ttyUSB0");
  EXPECT_EQ(v["by_id"].text, "usb-FTDI_FT232R_A1-if00-port0");
  EXPECT_EQ(v["file"].text, "fw \"rev 2\"\\\n\x01.bin");
  EXPECT_EQ(v["size"].text, "1000");
  EXPECT_EQ(v["sha256"].text, Ended().sha256);
  EXPECT_EQ(v["bytes_served"].text, "1100");
  EXPECT_EQ(v["covered"].text, "900");
  ASSERT_EQ(v["missing"].kind, Kind::kArray);
  ASSERT_EQ(v["missing"].array.size(), 2u);
  // A missing range is logged as a pair of begin and end, the end being the first offset after the
  // gap.
  EXPECT_EQ(v["missing"].array[1].array.size(), 2u);
  EXPECT_EQ(v["missing"].array[1].array[0].text, "950");
  EXPECT_EQ(v["missing"].array[1].array[1].text, "1000");
  EXPECT_EQ(v["missing_ranges"].text, "2");
  // The text of a number is compared as it was written, so this fixes the format as well as the
  // value: seconds carry three decimals, and the rate 733.3 is logged as a whole number.
  EXPECT_EQ(v["duration_s"].text, "1.500");
  EXPECT_EQ(v["rate"].text, "733");
  EXPECT_EQ(v["result"].text, "incomplete");
  EXPECT_EQ(v["reason"].text, "the target ended before the file was covered");
  EXPECT_EQ(v["download"].text, "3");
  EXPECT_EQ(v["records_lost"].text, "7");
}

// A name is any bytes on Linux: the line stays UTF-8, each stray byte an escape of its own
// (the lone surrogate U+DCXX), and characters are written as they are.
TEST(LogRecord, NamesThatAreNotUtf8AreEscapedBytewise) {
  // The second string is the JSON text expected for the name, its quotes included.
  struct Case {
    std::string name, written;
  };
  const Case cases[] = {
      {"pr\xc3\xbc"
       "fung.bin",
       "\"pr\xc3\xbc"
       "fung.bin\""},
      {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},  // 4 bytes
      {"a\xff"
       "b",
       "\"a\\udcffb\""},                                         // Latin-1 byte
      {"\xc0\xaf", "\"\\udcc0\\udcaf\""},                        // overlong
      {"\xed\xa0\x80", "\"\\udced\\udca0\\udc80\""},             // surrogate
      {"x\xe2\x82", "\"x\\udce2\\udc82\""},                      // cut short
      {"\xf4\x90\x80\x80", "\"\\udcf4\\udc90\\udc80\\udc80\""},  // above U+10FFFF
  };
  for (const Case& c : cases) {
    LogRecord r = Ended();
    r.file = c.name;
    r.device = c.name;
    const std::string text = FormatLogRecord(r);
    // Searched in the raw line, because parsing undoes the escapes and would hide which form was
    // written. The leading comma ties the match to the key.
    EXPECT_NE(text.find(",\"file\":" + c.written), std::string::npos) << text;
    JsonValue v = ParsedLine(text.substr(0, text.size() - 1));
    if (!v.Has("file")) continue;
    // The parsed name equals the original bytes, so the escapes lose nothing, and the device goes
    // through the same treatment as the file.
    EXPECT_EQ(v["file"].text, c.name);
    EXPECT_EQ(v["device"].text, c.name);
  }
}

// Names are bytes: UTF-8 is kept as it is, any other byte comes back from its escape, and the
// line stays strict UTF-8 JSON.
TEST(LogRecord, NamesOfAnyBytesComeBackWhole) {
  // The last name is built with its length, 6, because it holds a NUL at which a plain C string
  // would end. The others mix valid characters of two, three and four bytes with lone, surrogate
  // and overlong sequences.
  const std::string names[] = {"/dev/tty\xC3\xA9t\xE2\x82\xAC\xF0\x9F\x94\x8C",
                               "/dev/\xFF\xFE\x80",
                               "\xC3",
                               "\xED\xA0\x80 surrogate",
                               "\xE0\x80\xAF overlong",
                               std::string("nul\0\x7F\x1F", 6)};
  for (const std::string& name : names) {
    LogRecord r = Ended();
    r.device = name;
    r.file = name + ".bin";
    r.byId = name;
    const std::string text = FormatLogRecord(r);
    // The first newline is also the last character, so no name has put one into the line.
    ASSERT_EQ(text.find('\n'), text.size() - 1);
    JsonValue v = ParsedLine(text.substr(0, text.size() - 1));
    if (!v.Has("device")) continue;  // already reported
    EXPECT_EQ(v["device"].text, name);
    EXPECT_EQ(v["file"].text, name + ".bin");
    EXPECT_EQ(v["by_id"].text, name);
  }
  EXPECT_NE(FormatLogRecord([] {
              LogRecord r = Ended();
              r.device = "\xFF";
              return r;
            }())
                .find("\"device\":\"\\udcff\""),
            std::string::npos);
}

TEST(LogRecord, UnknownsAreNull) {
  LogRecord r = Ended();
  r.event = LogEvent::kOpened;
  r.byId.reset();
  r.rate.reset();
  r.result.reset();
  r.reason.reset();
  // No missing ranges is a known fact, not an unknown one, so it is logged as an empty array and
  // not as null.
  r.missing.clear();
  JsonValue v = ParsedLine(FormatLogRecord(r).substr(0, FormatLogRecord(r).size() - 1));
  EXPECT_EQ(v["event"].text, "opened");
  for (const char* field : {"by_id", "rate", "result", "reason"}) {
    EXPECT_EQ(v[field].kind, Kind::kNull) << field;
  }
  EXPECT_EQ(v["missing"].kind, Kind::kArray);
  EXPECT_TRUE(v["missing"].array.empty());
}

// Programs that read the log match these words, so a changed spelling breaks them. The words for
// kOpened and kEnded are checked where whole records are parsed.
TEST(LogRecord, ResultsAndEventsAreSpelledAsLogged) {
  EXPECT_STREQ(LogResultText(LogResult::kOk), "ok");
  EXPECT_STREQ(LogResultText(LogResult::kIncomplete), "incomplete");
  EXPECT_STREQ(LogResultText(LogResult::kHungUp), "hung up");
  EXPECT_STREQ(LogResultText(LogResult::kIdle), "idle");
  EXPECT_STREQ(LogResultText(LogResult::kInterrupted), "interrupted");
  EXPECT_STREQ(LogResultText(LogResult::kDeviceFailed), "device failed");
  EXPECT_STREQ(LogResultText(LogResult::kEmpty), "empty");
  EXPECT_STREQ(LogEventText(LogEvent::kStarted), "started");
  EXPECT_STREQ(LogEventText(LogEvent::kFailed), "failed");
}

TEST(LogRecord, CoverageListsTheFirstRangesAndCountsThemAll) {
  ServedRanges served(10000);
  // The served pieces are [10, 100), [110, 200) and so on up to [9910, 10000), which leaves a gap
  // of 10 bytes before each and none at the end: 100 gaps and 9000 bytes covered.
  for (std::uint64_t at = 10; at < 10000; at += 100) served.Add(at, 90);  // 100 gaps
  LogRecord r;
  SetCoverage(r, served);
  EXPECT_EQ(r.covered, 100u * 90u);
  // The list is cut at a limit so that a badly covered download cannot make a line grow without
  // bound; missingRanges still tells how many there were.
  EXPECT_EQ(r.missing.size(), kLoggedMissingRanges);
  EXPECT_EQ(r.missing.front(), (ServedRanges::Range{0, 10}));
  EXPECT_EQ(r.missingRanges, 100u);
}

class LogFile : public testing::Test {
 protected:
  std::vector<std::string> Lines() const {
    std::ifstream in(path_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // Must stay before path_, whose initializer asks it for a name; members are built in the order
  // they are declared.
  testing_support::TempDir dir_;
  std::string path_ = dir_.File("serve.jsonl");
};

TEST_F(LogFile, IsMadeReadableByAllAndAppendedTo) {
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the log opens the same file.
  std::ofstream(path_) << "earlier\n";
  ::chmod(path_.c_str(), 0600);
  ServeLog log;
  Status reason;
  ASSERT_TRUE((reason = log.Open(path_))) << TextOf(reason);
  ASSERT_TRUE((reason = log.Write(Ended()))) << TextOf(reason);
  std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "earlier");
  ParsedLine(lines[1]);

  const std::string fresh = dir_.File("fresh.jsonl");
  // The mode of a new file depends on the process's umask, so it is fixed while the file is made
  // and then put back; otherwise the result would vary with the environment of whoever runs the
  // test.
  const mode_t mask = ::umask(022);
  ServeLog made;
  ASSERT_TRUE((reason = made.Open(fresh))) << TextOf(reason);
  ::umask(mask);
  struct stat st {};
  ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(LogFile, ThatCannotBeOpenedSaysWhyOnOneLine) {
  ServeLog log;
  Status reason;
  // The parent folders do not exist, and opening a log does not create them.
  const std::string path = dir_.File("no/such/folder/serve.jsonl");
  EXPECT_FALSE((reason = log.Open(path)));
  EXPECT_EQ(TextOf(reason), "cannot open the log " + path + ": No such file or directory");
  EXPECT_FALSE((reason = log.Open(dir_.Path().string())));  // a folder
  EXPECT_EQ(TextOf(reason).find('\n'), std::string::npos);
  EXPECT_NE(TextOf(reason).find("Is a directory"), std::string::npos) << TextOf(reason);
}

// Threads of this process and another process write long records to the same file at once:
// every line is one whole record.
TEST_F(LogFile, RecordsFromThreadsAndProcessesNeverMix) {
  constexpr int kThreads = 4;
  constexpr int kEach = 200;
  // Stops at the first write that fails and reports it by its result, since the child process can
  // tell the parent nothing but an exit status.
  auto writeMany = [](ServeLog& log, const std::string& device) {
    LogRecord r = Ended();
    r.device = device;
    Status reason;
    for (int i = 0; i < kEach; ++i) {
      r.download = static_cast<std::uint64_t>(i + 1);
      if (!(reason = log.Write(r))) return false;
    }
    return true;
  };
  // Forked before any thread of this test starts: the child gets a copy of the calling thread
  // only, and a lock held by another thread at that moment would stay locked in it for good.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child opens the file for itself, so the two processes share no lock and no descriptor,
    // only the file. It leaves by _exit, which runs no destructors or exit handlers copied from
    // the test process.
    ServeLog log;
    Status reason;
    bool ok = (reason = log.Open(path_)) && writeMany(log, "/dev/child" + std::string(3000, 'c'));
    ::_exit(ok ? 0 : 1);
  }
  // One ServeLog for the four threads, so writes through the same object are tried against each
  // other as well as against the child's.
  ServeLog log;
  Status reason;
  ASSERT_TRUE((reason = log.Open(path_))) << TextOf(reason);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      EXPECT_TRUE(writeMany(log, "/dev/thread" + std::to_string(t) + std::string(2000, 't')));
    });
  }
  for (std::thread& thread : threads) thread.join();
  int status = 0;
  // The child must have ended before the lines are counted, or some of its records could still be
  // on their way.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  std::map<std::string, int> perWriter;
  std::vector<std::string> lines = Lines();
  // Four threads and one child with 200 records each make 1000 lines.
  ASSERT_EQ(lines.size(), static_cast<std::size_t>((kThreads + 1) * kEach));
  for (const std::string& line : lines) {
    JsonValue v = ParsedLine(line);
    // It returns rather than going on, because the counts below would be wrong without this line.
    if (!v.Has("device")) return;  // already reported
    // Twelve characters are just enough to tell the writers apart: "/dev/thread0" has exactly
    // twelve, and the child's key is "/dev/childcc". This holds while thread numbers have one
    // digit.
    ++perWriter[v["device"].text.substr(0, 12)];
  }
  EXPECT_EQ(perWriter.size(), static_cast<std::size_t>(kThreads + 1));
  for (const auto& [writer, count] : perWriter) EXPECT_EQ(count, kEach) << writer;
}

// A file that runs out of room mid-record (here a file size limit, as a full disk does) keeps
// no part of it: the lines before and after are whole, and records resume once there is room.
TEST_F(LogFile, ARecordThatDoesNotFitLeavesNothingAndRecordsResumeWithRoom) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The limit is the process's, so it is set in a child of its own.
    ::signal(SIGXFSZ, SIG_IGN);
    ServeLog log;
    Status reason;
    // The child reports by exit status, a different one for each step, so the value the parent
    // sees names the step that failed.
    if (!(reason = log.Open(path_)) || !(reason = log.Write(Ended()))) ::_exit(10);
    const off_t one = static_cast<off_t>(FormatLogRecord(Ended()).size());
    rlimit room{};
    ::getrlimit(RLIMIT_FSIZE, &room);
    rlimit tight = room;
    // Only the soft limit is lowered. The hard one stays, because a process without privileges
    // could not raise it again to make room further down.
    tight.rlim_cur = static_cast<rlim_t>(one + one / 2);  // room for half a record more
    if (::setrlimit(RLIMIT_FSIZE, &tight) != 0) ::_exit(11);
    // The first record fills the file up to one length and the limit lies at one and a half, so a
    // write can place half a record before it is refused. With SIGXFSZ ignored, the refusal comes
    // back as an error instead of ending the process.
    if ((reason = log.Write(Ended()))) ::_exit(12);
    if (TextOf(reason) != "cannot write to the log " + path_ + ": File too large") ::_exit(13);
    if (::setrlimit(RLIMIT_FSIZE, &room) != 0) ::_exit(14);
    ::_exit((reason = log.Write(Ended())) ? 0 : 15);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  std::ifstream in(path_, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The whole file is compared, byte for byte, so a fragment left between the two records would
  // show even if both are complete.
  EXPECT_EQ(text, FormatLogRecord(Ended()) + FormatLogRecord(Ended()));
}

// A named pipe is a collector's: taken when something reads it, refused at once when not.
TEST_F(LogFile, ANamedPipeIsUsedWithAReaderAndRefusedAtOnceWithout) {
  const std::string pipe = dir_.File("collector");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  ServeLog alone;
  Status reason;
  EXPECT_FALSE((reason = alone.Open(pipe)));
  EXPECT_EQ(TextOf(reason), "cannot open the log " + pipe + ": a named pipe that no program reads");

  // Non-blocking, since a plain open for reading would wait here until something opens the pipe
  // for writing.
  const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ServeLog read;
  ASSERT_TRUE((reason = read.Open(pipe))) << TextOf(reason);
  ASSERT_TRUE((reason = read.Write(Ended()))) << TextOf(reason);
  const std::string line = FormatLogRecord(Ended());
  // One byte more than the record, so that anything written after it shows up in the count that
  // read returns.
  std::string got(line.size() + 1, '\0');
  EXPECT_EQ(::read(reader, got.data(), got.size()), static_cast<ssize_t>(line.size()));
  got.resize(line.size());
  EXPECT_EQ(got, line);
  ::close(reader);
}

// Rotation: the log moved away or deleted is made again at its path, and said so each time;
// the moved file keeps what it had.
TEST_F(LogFile, MovedOrDeletedIsMadeAgainAtItsPath) {
  ServeLog log;
  Status reason;
  std::string reopened;
  ASSERT_TRUE((reason = log.Open(path_))) << TextOf(reason);
  // The message goes to the second argument and is left alone when the file is still in place,
  // which is why the test clears the string itself before it checks the next write.
  ASSERT_TRUE((reason = log.Write(Ended(), &reopened))) << TextOf(reason);
  EXPECT_EQ(reopened, "");
  const std::string moved = dir_.File("serve.jsonl.1");
  ASSERT_EQ(::rename(path_.c_str(), moved.c_str()), 0);
  ASSERT_TRUE((reason = log.Write(Ended(), &reopened))) << TextOf(reason);
  EXPECT_EQ(reopened, "the log " + path_ + " was moved or deleted; writing to a new " + path_);
  reopened.clear();
  ASSERT_TRUE((reason = log.Write(Ended(), &reopened))) << TextOf(reason);
  EXPECT_EQ(reopened, "");
  // The file now at path_ has the two records written since the rename; the one from before it
  // went along with the moved file.
  EXPECT_EQ(Lines().size(), 2u);
  ASSERT_EQ(::unlink(path_.c_str()), 0);
  ASSERT_TRUE((reason = log.Write(Ended(), &reopened))) << TextOf(reason);
  EXPECT_NE(reopened, "");
  // After the deletion the file starts anew once more, with only the record that noticed it.
  EXPECT_EQ(Lines().size(), 1u);
  std::ifstream old(moved);
  EXPECT_EQ(std::count(std::istreambuf_iterator<char>(old), std::istreambuf_iterator<char>(), '\n'),
            1);
}

// Events as a port gives them, over a request handling that served what the target asked.
class PortEvents : public LogFile {
 protected:
  // The service gets a write function that claims to have sent every byte, so requests are served
  // completely without a port. The first download, of 100 bytes, is already running when a test
  // begins.
  PortEvents()
      : service_(
            queue_, [](const std::uint8_t*, platform::DWORD n) { return n; }, posting_) {
    service_.BeginDownload(std::make_unique<std::uint8_t[]>(101), 100);
  }
  // Builds the bytes of a block request and hands them to the service, so the byte count and the
  // served ranges grow by the service's own handling and not by values set from the test.
  void Serve(std::uint32_t offset, std::uint16_t length) {
    std::uint8_t frame[kBlockRequestSize];
    RequestFrame{length, offset}.ToBlockRequest(frame);
    service_.HandleFrame(frame, kBlockRequestSize - 1);
  }
  // A snapshot of the service as it stands now, so it has to be built after the Serve calls it
  // should reflect. An opened event has run for no time; the others for half a second.
  PortEvent Event(PortEventKind kind, std::uint64_t download, int result = 0,
                  std::string reason = "") const {
    PortEvent e;
    e.kind = kind;
    e.port = 1;
    e.device = device_;
    e.download = download;
    e.bytesServed = service_.m_State.m_BytesSent;
    e.fileSize = 100;
    e.seconds = kind == PortEventKind::kOpened ? 0 : 0.5;
    e.result = result;
    e.reason = std::move(reason);
    e.at = At(20809, 11h);
    // A plain pointer: the event does not own the service, which must live until the event has
    // been recorded.
    e.service = &service_;
    return e;
  }

  // These two are handed to the service's constructor, so they are declared before it, to be built
  // first and destroyed last.
  CByteQueue queue_;
  PostingListener posting_;
  DownloadService service_;
  const LoggedFile file_{"fw.bin", 100, std::string(64, 'a')};
  const std::string device_ = dir_.File("ttyUSB0");
};

TEST_F(PortEvents, EachBecomesOneRecordWithItsCoverageAndResult) {
  auto log = std::make_unique<ServeLog>();
  Status reason;
  ASSERT_TRUE((reason = log->Open(path_))) << TextOf(reason);
  std::ofstream(device_).put('x');
  // The writer takes over the log; the null second argument leaves it without an output for text.
  ServeWriter writer(std::move(log), nullptr);
  PortEventLog events(writer, file_);
  // Coverage must be taken from the service during Record, not when the line is written later: the
  // same service goes on serving between the events, and the lines are expected to show 0, 40 and
  // then 80 bytes covered.
  events.Record(Event(PortEventKind::kOpened, 1));
  Serve(0, 40);
  events.Record(Event(PortEventKind::kStarted, 1));
  Serve(60, 40);
  // The same block again adds to the bytes served but not to the coverage: 40 + 40 + 40 = 120
  // served, 80 covered, and [40, 60) missing.
  Serve(60, 40);
  events.Record(Event(PortEventKind::kFailed, 1, kServeIncomplete, "covered 80 of 100"));
  // A new download starts the counts over, so the first one's 120 bytes and its gap do not reach
  // the records that follow.
  service_.BeginDownload(std::make_unique<std::uint8_t[]>(101), 100);
  Serve(0, 100);
  events.Record(Event(PortEventKind::kEnded, 2));
  // The service still shows the finished download here, all 100 bytes covered, and yet the result
  // is "hung up": for a failed event the exit status decides, not the coverage.
  events.Record(Event(PortEventKind::kFailed, 3, kServeHungUp, "hung up before the end"));
  // Waits for the queued records to reach the file, at most 10 s, and returns how many were lost.
  // The lines may only be read after this.
  EXPECT_EQ(writer.FinishLog(10s), 0u);

  struct Expected {
    const char* event;
    const char* download;
    const char* covered;
    const char* missing;  // the first range's begin, or "" for none
    const char* result;   // "" for null
  };
  const Expected expected[] = {{"opened", "1", "0", "0", ""},
                               {"started", "1", "40", "40", ""},
                               {"failed", "1", "80", "40", "incomplete"},
                               {"ended", "2", "100", "", "ok"},
                               {"failed", "3", "100", "", "hung up"}};
  std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), std::size(expected));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    JsonValue v = ParsedLine(lines[i]);
    if (!v.Has("event")) continue;
    EXPECT_EQ(v["event"].text, expected[i].event);
    EXPECT_EQ(v["download"].text, expected[i].download);
    EXPECT_EQ(v["covered"].text, expected[i].covered);
    EXPECT_EQ(v["time"].text, "2026-12-22T11:00:00.000Z");
    EXPECT_EQ(v["device"].text, device_);
    EXPECT_EQ(v["by_id"].kind, Kind::kNull);  // no link under /dev/serial/by-id leads here
    EXPECT_EQ(v["file"].text, "fw.bin");
    EXPECT_EQ(v["size"].text, "100");
    EXPECT_EQ(v["sha256"].text, std::string(64, 'a'));
    if (*expected[i].result == '\0') {
      EXPECT_EQ(v["result"].kind, Kind::kNull);
    } else {
      EXPECT_EQ(v["result"].text, expected[i].result);
    }
    const auto& missing = v["missing"].array;
    if (*expected[i].missing == '\0') {
      EXPECT_TRUE(missing.empty());
    } else {
      ASSERT_FALSE(missing.empty());
      EXPECT_EQ(missing[0].array.at(0).text, expected[i].missing);
    }
  }
  JsonValue incomplete = ParsedLine(lines[2]);
  EXPECT_EQ(incomplete["reason"].text, "covered 80 of 100");
  EXPECT_EQ(incomplete["bytes_served"].text, "120");
  EXPECT_EQ(incomplete["missing_ranges"].text, "1");
  EXPECT_EQ(incomplete["duration_s"].text, "0.500");
  // 120 bytes in 0.5 s. The repeated block counts, as the rate is that of the bytes served, not of
  // those covered.
  EXPECT_EQ(incomplete["rate"].text, "240");
  JsonValue opened = ParsedLine(lines[0]);
  // Zero seconds give no rate to speak of, so the field is null rather than a division by zero.
  EXPECT_EQ(opened["rate"].kind, Kind::kNull);
  EXPECT_EQ(opened["reason"].kind, Kind::kNull);
}

struct ResultCase {
  int exit;
  const char* result;
};

// PortEvents is already a test fixture, so only the parameter interface is added; TestWithParam
// would bring in a second testing::Test base.
class FailedResults : public PortEvents, public testing::WithParamInterface<ResultCase> {};

// Calls the conversion from event to record directly, with no log or writer in between.
TEST_P(FailedResults, AreNamedByTheirExitStatus) {
  PortEvent failed = Event(PortEventKind::kFailed, 1, GetParam().exit, "why");
  EXPECT_EQ(LogRecordOf(failed, file_, std::nullopt).result.has_value(), true);
  EXPECT_STREQ(LogResultText(*LogRecordOf(failed, file_, std::nullopt).result), GetParam().result);
}

// Holds every LogResult except kOk. A new exit status that a failed event can carry needs a case
// here.
INSTANTIATE_TEST_SUITE_P(Log, FailedResults,
                         testing::Values(ResultCase{kServeIncomplete, "incomplete"},
                                         ResultCase{kServeHungUp, "hung up"},
                                         ResultCase{kServeIdle, "idle"},
                                         ResultCase{kServeInterrupted, "interrupted"},
                                         ResultCase{kServeEmpty, "empty"},
                                         ResultCase{kServeDeviceFailed, "device failed"}));

TEST(LoggedFile, NamesTheFileAsGivenWithItsDigest) {
  const std::uint8_t abc[] = {'a', 'b', 'c'};
  LoggedFile file = DescribeLoggedFile("../fw/abc.bin", abc, 3);
  // The name is kept as typed, with its "../", and the content comes as bytes, so no such file has
  // to exist. The digest is the well-known SHA-256 test value for "abc".
  EXPECT_EQ(file.name, "../fw/abc.bin");
  EXPECT_EQ(file.size, 3u);
  EXPECT_EQ(file.sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// --- the writer ------------------------------------------------------------------------

// A log and a standard error of the test's own, behind the writer.
class Writer : public PortEvents {
 protected:
  // Owns both ends and closes them. The members are named like the system calls and hide them, so
  // the calls inside need their leading ::.
  struct Pipe {
    Pipe() {
      int fds[2];
      EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
      read = fds[0];
      write = fds[1];
    }
    ~Pipe() {
      if (read >= 0) ::close(read);
      if (write >= 0) ::close(write);
    }
    // The write end may still be open, in which case an empty pipe would make read wait forever.
    // Made non-blocking, it returns an error instead, and the loop ends with what was there.
    std::string Drain() const {
      ::fcntl(read, F_SETFL, O_NONBLOCK);
      std::string text;
      char buffer[65536];
      for (ssize_t n; (n = ::read(read, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
      return text;
    }
    int read = -1;
    int write = -1;
  };

  // Fills a pipe that a reader holds open, as a reader that stopped reading leaves it;
  // returns the bytes it took (newlines, so what a reader gets stays lines).
  static std::size_t Fill(const std::string& fifo) {
    // Non-blocking, so a full pipe ends the loop below with an error. Without a reader this open
    // itself would fail. The bytes stay in the pipe after the filler is closed, because the reader
    // still holds it.
    const int filler = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    EXPECT_GE(filler, 0);
    const std::string nothing(4096, '\n');
    std::size_t filled = 0;
    for (ssize_t n; (n = ::write(filler, nothing.data(), nothing.size())) > 0;) filled += n;
    ::close(filler);
    return filled;
  }
  std::unique_ptr<ServeLog> LogAt(const std::string& path) {
    auto log = std::make_unique<ServeLog>();
    Status reason;
    EXPECT_TRUE((reason = log->Open(path))) << TextOf(reason);
    return log;
  }
  // The download number serves as the record's mark, to find it again in the output. The 7 that
  // Ended() puts into recordsLost does not reach the log: the writer sets its own count, and a
  // first record is expected to show 0.
  LogRecord Numbered(std::uint64_t n) const {
    LogRecord r = Ended();
    r.download = n;
    return r;
  }
  std::vector<std::string> Warnings() {
    std::lock_guard guard(lock_);
    return warnings_;
  }
  // Warnings can arrive from another thread while a test polls for them, hence the lock here and
  // the copy returned by Warnings(). The port's number goes in front so that tests can check which
  // port's record set the warning off.
  ServeWriter::Warn Collect() {
    return [this](std::size_t port, const std::string& text) {
      std::lock_guard guard(lock_);
      warnings_.push_back(std::to_string(port) + ": " + text);
    };
  }

  std::mutex lock_;
  std::vector<std::string> warnings_;
};

// A reader that keeps the log open and never reads (its pipe full from the start): nobody who
// records waits, what does not fit is counted, and that is said once; the end comes within its
// grace and counts the rest.
TEST_F(Writer, ALogNobodyReadsHoldsUpNoOneAndCountsWhatItDrops) {
  platform::IgnoreBrokenPipes();
  const std::string fifo = dir_.File("collector");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const std::size_t filled = Fill(fifo);  // not one record fits
  ServeWriter writer(LogAt(fifo), nullptr, ServeWriter::Limits{64, 1 << 20});
  // Set before the first record, so that no warning can come up while there is nobody to take it.
  writer.SetWarn(Collect());
  const auto start = std::chrono::steady_clock::now();
  constexpr int kRecords = 5000;  // far more than the pipe and the queue hold
  for (int i = 1; i <= kRecords; ++i) writer.Record(2, Numbered(static_cast<std::uint64_t>(i)));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << "a record waited for the reader";
  // The reader never reads, so the grace runs out, and the records still queued are added to those
  // already dropped.
  const std::uint64_t lost = writer.FinishLog(100ms);
  writer.Finish(100ms);
  EXPECT_GT(lost, 0u);
  // Whole records went into the pipe, each of them one line, and the rest are counted.
  std::string text;
  char buffer[65536];
  for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  ::close(reader);
  // Only the filler's newlines come out: no record, and no part of one, was squeezed in.
  EXPECT_EQ(text, std::string(filled, '\n'));
  // Since nothing fitted, the count must be all 5000: those refused by the full queue, those left
  // in it and the one being written.
  EXPECT_EQ(lost, static_cast<std::uint64_t>(kRecords));
  const std::vector<std::string> warnings = Warnings();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0],
            "2: the log " + fifo + " takes no more records; they are dropped until it does");
}

// A reader that stalls (its pipe full) and then reads again: records go there again, said
// once with the count, and the next record carries the count of those lost before it.
TEST_F(Writer, ALogThatTakesRecordsAgainSaysSoWithTheCount) {
  const std::string fifo = dir_.File("collector");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  Fill(fifo);  // stalled: nothing goes in until it reads
  ServeWriter writer(LogAt(fifo), nullptr, ServeWriter::Limits{16, 1 << 20});
  writer.SetWarn(Collect());
  for (int i = 1; i <= 2000; ++i) writer.Record(0, Numbered(static_cast<std::uint64_t>(i)));
  const std::uint64_t lostWhileStalled = writer.RecordsLost();
  // Up to 16 records wait in the queue and one is in the writer's hands, so at least 2000 - 17 =
  // 1983 have been dropped by now.
  ASSERT_GE(lostWhileStalled, 2000u - 17u);  // the queue's and the one the writer holds
  // The reader catches up.
  std::string text;
  char buffer[65536];
  auto readAll = [&] {
    for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  };
  // Waits up to 5 s for the second warning, the one that says records are accepted again. Reading
  // goes on meanwhile, since the queued records need the room. Only then is the next record sent,
  // so that it comes after the stall.
  for (int i = 0; i < 500 && Warnings().size() < 2; ++i) {
    readAll();
    std::this_thread::sleep_for(10ms);
  }
  writer.Record(0, Numbered(9999));
  for (int i = 0; i < 200 && text.find("\"download\":9999") == std::string::npos; ++i) {
    readAll();
    std::this_thread::sleep_for(10ms);
  }
  // Unchanged since the stall, so the queued records and the new one were all written.
  EXPECT_EQ(writer.FinishLog(1s), lostWhileStalled);
  writer.Finish(100ms);
  ::close(reader);
  const std::vector<std::string> warnings = Warnings();
  ASSERT_EQ(warnings.size(), 2u) << text.size();
  EXPECT_EQ(warnings[1], "0: records go to the log " + fifo + " again (" +
                             std::to_string(lostWhileStalled) + " log records lost)");
  // A record is one flat object whose ranges are arrays, so the last brace opens the last record;
  // the cut below also drops its newline.
  const std::size_t last = text.rfind('{');
  ASSERT_NE(last, std::string::npos);
  JsonValue v = ParsedLine(text.substr(last, text.size() - last - 1));
  EXPECT_EQ(v["download"].text, "9999");
  EXPECT_EQ(v["records_lost"].text, std::to_string(lostWhileStalled));
}

// A reader gone: every write fails at once; warned once, and once when a reader is back.
TEST_F(Writer, ALogWhoseReaderWentIsWarnedOfOnce) {
  // Writing to a pipe without a reader raises SIGPIPE, which ends the process by default; here the
  // error has to come back as "Broken pipe" instead.
  platform::IgnoreBrokenPipes();
  const std::string fifo = dir_.File("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  // Opened while the reader is there, because a named pipe without one is refused at Open; the
  // reader goes right after.
  ServeWriter writer(LogAt(fifo), nullptr);
  ::close(reader);
  writer.SetWarn(Collect());
  writer.Record(1, Numbered(1));
  writer.Record(1, Numbered(2));
  // Both records must have failed before the warnings are compared, or a single warning would
  // prove nothing about the second failure.
  for (int i = 0; i < 500 && writer.RecordsLost() < 2; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(Warnings(),
            std::vector<std::string>{"1: cannot write to the log " + fifo + ": Broken pipe"});
  // The reader is back before the next record is sent, so records 3 and 4 are written and the
  // count stays at 2.
  const int again = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(again, 0);
  writer.Record(1, Numbered(3));
  writer.Record(1, Numbered(4));
  EXPECT_EQ(writer.FinishLog(5s), 2u);
  writer.Finish(100ms);
  ::close(again);
  const std::vector<std::string> warnings = Warnings();
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[1], "1: records go to the log " + fifo + " again (2 log records lost)");
}

// A disk full for a moment (a file size limit, as the test above makes one): the records that
// did not fit are counted and said once, the file keeps whole lines, records resume with
// room, and the first of them carries the count.
TEST_F(Writer, ADiskFullForAMomentCountsTheRecordsLost) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The limit is the process's, so it is set in a child of its own.
    ::signal(SIGXFSZ, SIG_IGN);
    // This equals the length of the first line in the file: the record formatted here says 7
    // records lost and the written one says 0, one digit each.
    const auto one = static_cast<off_t>(FormatLogRecord(Numbered(1)).size());
    std::vector<std::string> warnings;
    std::mutex lock;
    ServeWriter writer(LogAt(path_), nullptr);
    writer.SetWarn([&](std::size_t, const std::string& text) {
      std::lock_guard guard(lock);
      warnings.push_back(text);
    });
    auto size = [&] {
      struct stat st {};
      return ::stat(path_.c_str(), &st) == 0 ? st.st_size : off_t{-1};
    };
    writer.Record(0, Numbered(1));
    // Records are written in the background, so this waits, for 5 s at most, until the first is in
    // the file. If the limit were lowered earlier, the file would not yet stand at one full
    // record.
    for (int i = 0; i < 500 && size() == 0; ++i) std::this_thread::sleep_for(10ms);
    if (size() == 0) ::_exit(10);
    rlimit room{};
    ::getrlimit(RLIMIT_FSIZE, &room);
    rlimit tight = room;
    tight.rlim_cur = static_cast<rlim_t>(one + one / 2);
    if (::setrlimit(RLIMIT_FSIZE, &tight) != 0) ::_exit(11);
    for (std::uint64_t n = 2; n <= 4; ++n) writer.Record(0, Numbered(n));
    // All three must have failed before the limit is raised again, or a late one would find room
    // and be written.
    for (int i = 0; i < 500 && writer.RecordsLost() < 3; ++i) std::this_thread::sleep_for(10ms);
    if (writer.RecordsLost() != 3) ::_exit(12);
    if (::setrlimit(RLIMIT_FSIZE, &room) != 0) ::_exit(13);
    writer.Record(0, Numbered(5));
    if (writer.FinishLog(5s) != 3) ::_exit(14);
    writer.Finish(0ms);
    const std::vector<std::string> expected = {
        "cannot write to the log " + path_ + ": File too large",
        "records go to the log " + path_ + " again (3 log records lost)"};
    ::_exit(warnings == expected ? 0 : 15);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 2u);
  JsonValue first = ParsedLine(lines[0]);
  JsonValue last = ParsedLine(lines[1]);
  EXPECT_EQ(first["records_lost"].text, "0");
  EXPECT_EQ(last["download"].text, "5");
  EXPECT_EQ(last["records_lost"].text, "3");
}

// Text for standard error: a pipe nobody reads takes what fits, the rest is dropped, and
// neither Text nor the end waits for it.
TEST_F(Writer, AStandardErrorNobodyReadsHoldsUpNoOne) {
  Pipe pipe;
  ASSERT_EQ(::fcntl(pipe.write, F_SETFL, O_NONBLOCK), 0);
  // Standard error is replaced only while OpenStandardError runs and put back before any check, so
  // the test's own messages still go where they should. Text is expected in the pipe afterwards,
  // so the opened file must hold a descriptor of its own and not rely on number 2.
  const int saved = ::dup(STDERR_FILENO);
  ASSERT_EQ(::dup2(pipe.write, STDERR_FILENO), STDERR_FILENO);
  auto out = std::make_unique<AppendFile>();
  const Status opened = out->OpenStandardError();
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  ASSERT_TRUE(opened) << TextOf(opened);
  ServeWriter writer(nullptr, std::move(out), ServeWriter::Limits{16, 64 * 1024});
  const auto start = std::chrono::steady_clock::now();
  const std::string line(100, 'x');
  // 20000 lines of 101 bytes are about 2 MB, far beyond the 64 KiB limit given to the writer, so
  // some must be dropped.
  for (int i = 0; i < 20000; ++i) writer.Text(line + "\n");
  writer.FinishLog(0ms);
  writer.Finish(100ms);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_GT(writer.TextDropped(), 0u);
  const std::string text = pipe.Drain();
  EXPECT_GT(text.size(), 0u);
  // Dropped text is counted in bytes, newlines included. What was read and what was dropped add up
  // to all that was given, so no byte disappears uncounted.
  EXPECT_EQ(text.size() + writer.TextDropped(), 20000u * 101u);
}

}  // namespace
}  // namespace vorn::tools
