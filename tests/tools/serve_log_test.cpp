#include "vorn-serve/serve_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "json_value.h"
#include "support/temp_dir.h"

namespace vorn::tools {
namespace {

using testing_support::JsonValue;
using Kind = JsonValue::Kind;
using namespace std::chrono_literals;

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

INSTANTIATE_TEST_SUITE_P(
    Log, UtcTimes,
    testing::Values(TimeCase{At(0, 0ms), "1970-01-01T00:00:00.000Z"},
                    TimeCase{At(20809, 11h + 25min + 20s + 123ms), "2026-12-22T11:25:20.123Z"},
                    TimeCase{At(19782, 24h - 1ms), "2024-02-29T23:59:59.999Z"},
                    // Microseconds are cut, not rounded into the next second.
                    TimeCase{At(19782, 0ms) + std::chrono::microseconds(999999),
                             "2024-02-29T00:00:00.999Z"}));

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
  return r;
}

const char* const kFields[] = {"time",    "event",   "device",         "by_id",
                               "file",    "size",    "sha256",         "bytes_served",
                               "covered", "missing", "missing_ranges", "duration_s",
                               "rate",    "result",  "reason",         "download"};

JsonValue ParsedLine(const std::string& line) {
  EXPECT_FALSE(line.empty());
  EXPECT_EQ(line.find('\n'), std::string::npos) << "one record, one line";
  std::optional<JsonValue> value = testing_support::ParseJson(line);
  EXPECT_TRUE(value) << "not JSON: " << line;
  if (!value) return {};
  EXPECT_EQ(value->kind, Kind::kObject);
  for (const char* field : kFields) EXPECT_TRUE(value->Has(field)) << field << " in " << line;
  EXPECT_EQ(value->object.size(), std::size(kFields));
  return *value;
}

TEST(LogRecord, IsOneJsonObjectOnOneLineWithEveryField) {
  const std::string text = FormatLogRecord(Ended());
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
  EXPECT_EQ(v["missing"].array[1].array.size(), 2u);
  EXPECT_EQ(v["missing"].array[1].array[0].text, "950");
  EXPECT_EQ(v["missing"].array[1].array[1].text, "1000");
  EXPECT_EQ(v["missing_ranges"].text, "2");
  EXPECT_EQ(v["duration_s"].text, "1.500");
  EXPECT_EQ(v["rate"].text, "733");
  EXPECT_EQ(v["result"].text, "incomplete");
  EXPECT_EQ(v["reason"].text, "the target ended before the file was covered");
  EXPECT_EQ(v["download"].text, "3");
}

TEST(LogRecord, UnknownsAreNull) {
  LogRecord r = Ended();
  r.event = LogEvent::kOpened;
  r.byId.reset();
  r.rate.reset();
  r.result.reset();
  r.reason.reset();
  r.missing.clear();
  JsonValue v = ParsedLine(FormatLogRecord(r).substr(0, FormatLogRecord(r).size() - 1));
  EXPECT_EQ(v["event"].text, "opened");
  for (const char* field : {"by_id", "rate", "result", "reason"}) {
    EXPECT_EQ(v[field].kind, Kind::kNull) << field;
  }
  EXPECT_EQ(v["missing"].kind, Kind::kArray);
  EXPECT_TRUE(v["missing"].array.empty());
}

TEST(LogRecord, ResultsAndEventsAreSpelledAsLogged) {
  EXPECT_STREQ(LogResultText(LogResult::kOk), "ok");
  EXPECT_STREQ(LogResultText(LogResult::kIncomplete), "incomplete");
  EXPECT_STREQ(LogResultText(LogResult::kHungUp), "hung up");
  EXPECT_STREQ(LogResultText(LogResult::kIdle), "idle");
  EXPECT_STREQ(LogResultText(LogResult::kInterrupted), "interrupted");
  EXPECT_STREQ(LogResultText(LogResult::kDeviceFailed), "device failed");
  EXPECT_STREQ(LogEventText(LogEvent::kStarted), "started");
  EXPECT_STREQ(LogEventText(LogEvent::kFailed), "failed");
}

TEST(LogRecord, CoverageListsTheFirstRangesAndCountsThemAll) {
  ServedRanges served(10000);
  for (std::uint64_t at = 10; at < 10000; at += 100) served.Add(at, 90);  // 100 gaps
  LogRecord r;
  SetCoverage(r, served);
  EXPECT_EQ(r.covered, 100u * 90u);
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
  testing_support::TempDir dir_;
  std::string path_ = dir_.File("serve.jsonl");
};

TEST_F(LogFile, IsMadeReadableByAllAndAppendedTo) {
  std::ofstream(path_) << "earlier\n";
  ::chmod(path_.c_str(), 0600);
  ServeLog log;
  std::string reason;
  ASSERT_TRUE(log.Open(path_, reason)) << reason;
  ASSERT_TRUE(log.Write(Ended(), reason)) << reason;
  std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "earlier");
  ParsedLine(lines[1]);

  const std::string fresh = dir_.File("fresh.jsonl");
  const mode_t mask = ::umask(022);
  ServeLog made;
  ASSERT_TRUE(made.Open(fresh, reason)) << reason;
  ::umask(mask);
  struct stat st {};
  ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(LogFile, ThatCannotBeOpenedSaysWhyOnOneLine) {
  ServeLog log;
  std::string reason;
  const std::string path = dir_.File("no/such/folder/serve.jsonl");
  EXPECT_FALSE(log.Open(path, reason));
  EXPECT_EQ(reason, "cannot open the log " + path + ": No such file or directory");
  EXPECT_FALSE(log.Open(dir_.Path().string(), reason));  // a folder
  EXPECT_EQ(reason.find('\n'), std::string::npos);
  EXPECT_NE(reason.find("Is a directory"), std::string::npos) << reason;
}

// Threads of this process and another process write long records to the same file at once:
// every line is one whole record.
TEST_F(LogFile, RecordsFromThreadsAndProcessesNeverMix) {
  constexpr int kThreads = 4;
  constexpr int kEach = 200;
  auto writeMany = [this](ServeLog& log, const std::string& device) {
    LogRecord r = Ended();
    r.device = device;
    std::string reason;
    for (int i = 0; i < kEach; ++i) {
      r.download = static_cast<std::uint64_t>(i + 1);
      if (!log.Write(r, reason)) return false;
    }
    return true;
  };
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ServeLog log;
    std::string reason;
    bool ok = log.Open(path_, reason) && writeMany(log, "/dev/child" + std::string(3000, 'c'));
    ::_exit(ok ? 0 : 1);
  }
  ServeLog log;
  std::string reason;
  ASSERT_TRUE(log.Open(path_, reason)) << reason;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      EXPECT_TRUE(writeMany(log, "/dev/thread" + std::to_string(t) + std::string(2000, 't')));
    });
  }
  for (std::thread& thread : threads) thread.join();
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  std::map<std::string, int> perWriter;
  std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), static_cast<std::size_t>((kThreads + 1) * kEach));
  for (const std::string& line : lines) {
    JsonValue v = ParsedLine(line);
    if (!v.Has("device")) return;  // already reported
    ++perWriter[v["device"].text.substr(0, 12)];
  }
  EXPECT_EQ(perWriter.size(), static_cast<std::size_t>(kThreads + 1));
  for (const auto& [writer, count] : perWriter) EXPECT_EQ(count, kEach) << writer;
}

}  // namespace
}  // namespace vorn::tools
