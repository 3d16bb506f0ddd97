// vorn-serve --log and --require-complete as a program: the records a download leaves, and
// the coverage of a target that skips part of the file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <fstream>
#include <thread>

#include "common/sha256.h"
#include "json_value.h"
#include "support/byte_pattern.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/tool_test.h"

namespace vorn {
namespace {

using namespace tool_test;

using testing_support::JsonValue;

Bytes Pattern(std::size_t size) {
  return testing_support::BytePattern(size, 7);
}

class ServeLogE2e : public testing_support::ToolTest {
 protected:
  // vorn-target's pty link, once it is there.
  void WaitForLink() const { WaitForPath("line"); }

  // Every line of the log, each a JSON object with every field of a record.
  std::vector<JsonValue> Records() const {
    // Has() finds a missing name, and the size comparison below finds an extra one, so together
    // they pin a record to exactly these 17 fields, in whatever order they stand.
    static const char* const kFields[] = {
        "time",   "event",        "device",  "by_id",    "file",           "size",
        "sha256", "bytes_served", "covered", "missing",  "missing_ranges", "duration_s",
        "rate",   "result",       "reason",  "download", "records_lost"};
    std::vector<JsonValue> records;
    // A log that is not there gives no lines and so an empty list, which then fails the comparison
    // of events in the calling test.
    std::ifstream in(Path("log.jsonl"));
    for (std::string line; std::getline(in, line);) {
      std::optional<JsonValue> record = testing_support::ParseJson(line);
      EXPECT_TRUE(record && record->kind == JsonValue::Kind::kObject) << "not JSON: " << line;
      // The line has already failed the test; skipping it keeps the empty optional from being
      // dereferenced.
      if (!record) continue;
      for (const char* field : kFields) EXPECT_TRUE(record->Has(field)) << field << ": " << line;
      EXPECT_EQ(record->object.size(), std::size(kFields)) << line;
      // A record with too few or too many fields is left out, so the list comes back shorter and
      // the caller's check of the events stops the test before it indexes into it.
      if (record->object.size() == std::size(kFields)) records.push_back(*record);
    }
    return records;
  }
};

// "2026-12-22T11:25:20.123Z": digits where the template has 9, the rest as it is.
bool IsUtcTime(const std::string& text) {
  const std::string shape = "9999-99-99T99:99:99.999Z";
  // Equal lengths keep text[i] in range below. A time without milliseconds,
  // "2026-12-22T11:25:20Z", has 20 characters against 24 and is turned down here.
  if (text.size() != shape.size()) return false;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    // Only the shape is checked, so a month of 13 would pass. The cast is needed because isdigit
    // is undefined for a negative char.
    if (shape[i] == '9' ? !std::isdigit(static_cast<unsigned char>(text[i]))
                        : text[i] != shape[i]) {
      return false;
    }
  }
  return true;
}

std::vector<std::string> Events(const std::vector<JsonValue>& records) {
  std::vector<std::string> events;
  for (const JsonValue& r : records) events.push_back(r["event"].text);
  return events;
}

TEST_F(ServeLogE2e, AWholeDownloadIsOpenedStartedAndEnded) {
  // 300000 is 73 blocks of 4096 and 992 bytes over, so the file does not end on a block boundary.
  const Bytes file = Pattern(300000);
  WriteFile("file.bin", file);
  ChildProcess target;
  Start(
      target, kTarget, "target",
      {"--pty-link", "line", "--probe-until-answered", "--expect", "file.bin", "--block", "4096"});
  // vorn-serve is given this path as its device, so the link has to exist before it starts.
  WaitForLink();
  ChildProcess serve;
  Start(serve, kServe, "serve",
        {"--device", Path("line"), "--log", "log.jsonl", "--require-complete", "file.bin"});
  ASSERT_EQ(serve.Wait(kLimit), 0) << Err("serve");
  ASSERT_EQ(target.Wait(kLimit), 0) << Err("target");

  const std::vector<JsonValue> records = Records();
  // Asserted, not expected: records[0] to records[2] are used below and need all three to be
  // there.
  ASSERT_EQ(Events(records), (std::vector<std::string>{"opened", "started", "ended"}));
  for (const JsonValue& r : records) {
    EXPECT_TRUE(IsUtcTime(r["time"].text)) << r["time"].text;
    EXPECT_EQ(r["device"].text, Path("line"));
    EXPECT_EQ(r["by_id"].kind, JsonValue::Kind::kNull);  // a pty has no by-id link
    EXPECT_EQ(r["file"].text, "file.bin");
    EXPECT_EQ(r["size"].text, "300000");
    EXPECT_EQ(r["sha256"].text, tools::Sha256Hex(file.data(), file.size()));
    // The "opened" record carries number 1 as well, though no block has been asked for by then.
    EXPECT_EQ(r["download"].text, "1");
  }
  const JsonValue& ended = records[2];
  EXPECT_EQ(ended["result"].text, "ok");
  EXPECT_EQ(ended["reason"].kind, JsonValue::Kind::kNull);
  EXPECT_EQ(ended["covered"].text, "300000");
  EXPECT_TRUE(ended["missing"].array.empty());
  EXPECT_EQ(ended["missing_ranges"].text, "0");
  // Only a lower bound, unlike covered, which must equal the file's size: a block sent twice would
  // add to the bytes served but cover nothing new.
  EXPECT_GE(ended["bytes_served"].number, 300000);
  EXPECT_GT(ended["duration_s"].number, 0);
  // The value depends on how fast the machine runs, so only its being a number is checked.
  EXPECT_EQ(ended["rate"].kind, JsonValue::Kind::kNumber);
  EXPECT_EQ(records[0]["result"].kind, JsonValue::Kind::kNull);
  EXPECT_EQ(records[1]["covered"].text, "4096");  // started with its first block
}

TEST_F(ServeLogE2e, ALogThatCannotBeOpenedIsBadUsage) {
  WriteFile("file.bin", Pattern(10));
  ChildProcess serve;
  // Nothing is opened: the log is refused before the device is touched.
  Start(serve, kServe, "serve",
        {"--device", Path("no-device"), "--log", Path("no/folder/log.jsonl"), "file.bin"});
  // The device is missing too, and that alone would give exit 2; a 1 shows that the log was tried
  // first.
  EXPECT_EQ(serve.Wait(kLimit), 1);
  EXPECT_EQ(Err("serve"), "vorn-serve: cannot open the log " + Path("no/folder/log.jsonl") +
                              ": No such file or directory\n");
}

// A named pipe no program reads is refused at once, not waited on.
TEST_F(ServeLogE2e, ANamedPipeWithoutAReaderIsRefusedAtOnce) {
  WriteFile("file.bin", Pattern(10));
  ASSERT_EQ(::mkfifo(Path("collector").c_str(), 0600), 0);
  ChildProcess serve;
  Start(serve, kServe, "serve",
        {"--device", Path("no-device"), "--log", Path("collector"), "file.bin"});
  // Opening a named pipe for writing normally blocks until a reader comes, so a program that
  // waited would still be running at kLimit.
  EXPECT_EQ(serve.Wait(kLimit), 1);
  EXPECT_EQ(Err("serve"), "vorn-serve: cannot open the log " + Path("collector") +
                              ": a named pipe that no program reads\n");
}

struct SkipCase {
  // Becomes the suffix of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  std::string name;
  bool requireComplete;
  // The exit status of vorn-serve; vorn-target has to exit with 0 in every case.
  int exit;
  const char* event;
  const char* result;
};

class SkippedRange : public ServeLogE2e, public testing::WithParamInterface<SkipCase> {};

// The target never asks for 3000 to 5000 and ends: the log shows the gap, and
// --require-complete turns the target's end into a failure.
TEST_P(SkippedRange, ShowsAsMissing) {
  const SkipCase& c = GetParam();
  // In blocks of 1000 the file takes ten requests. Skipping 2000 bytes from 3000 drops the blocks
  // at 3000 and 4000, which leaves eight, or 8000 bytes.
  WriteFile("file.bin", Pattern(10000));
  ChildProcess target;
  Start(target, kTarget, "target",
        {"--pty-link", "line", "--probe-until-answered", "--expect", "file.bin", "--block", "1000",
         "--skip", "3000:2000"});
  WaitForLink();
  std::vector<std::string> args = {"--device", Path("line"), "--log", "log.jsonl"};
  if (c.requireComplete) args.push_back("--require-complete");
  args.push_back("file.bin");
  ChildProcess serve;
  Start(serve, kServe, "serve", args);
  EXPECT_EQ(serve.Wait(kLimit), c.exit) << Err("serve");
  ASSERT_EQ(target.Wait(kLimit), 0) << Err("target");

  const std::vector<JsonValue> records = Records();
  ASSERT_EQ(Events(records), (std::vector<std::string>{"opened", "started", c.event}));
  const JsonValue& last = records.back();
  EXPECT_EQ(last["result"].text, c.result);
  EXPECT_EQ(last["covered"].text, "8000");
  EXPECT_EQ(last["bytes_served"].text, "8000");
  ASSERT_EQ(last["missing"].array.size(), 1u);
  EXPECT_EQ(last["missing"].array[0].array.size(), 2u);
  EXPECT_EQ(last["missing"].array[0].array[0].text, "3000");
  // A range is its start and the offset just past its end: 3000 + 2000 = 5000, not the length
  // 2000.
  EXPECT_EQ(last["missing"].array[0].array[1].text, "5000");
  // The two skipped blocks touch, so they count as one range.
  EXPECT_EQ(last["missing_ranges"].text, "1");
  const std::string why =
      "the target ended the download with 8000 of 10000 bytes of the file served";
  if (c.requireComplete) {
    EXPECT_EQ(last["reason"].text, why);
    EXPECT_NE(Err("serve").find("vorn-serve: " + why + "\n"), std::string::npos) << Err("serve");
  } else {
    // Without the option the gap still stands in the record's missing ranges, but it is neither a
    // reason nor a message on standard error.
    EXPECT_EQ(last["reason"].kind, JsonValue::Kind::kNull);
    EXPECT_EQ(Err("serve").find(why), std::string::npos) << Err("serve");
  }
}

INSTANTIATE_TEST_SUITE_P(Coverage, SkippedRange,
                         testing::Values(SkipCase{"TargetsWordStands", false, 0, "ended", "ok"},
                                         SkipCase{"RequireCompleteFails", true, 6, "failed",
                                                  "incomplete"}),
                         [](const testing::TestParamInfo<SkipCase>& p) { return p.param.name; });

}  // namespace
}  // namespace vorn
