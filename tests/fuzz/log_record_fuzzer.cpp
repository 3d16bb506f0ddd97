// Log records naming anything: whatever bytes the device, its by-id name, the file and the
// reason hold, the record is one line of strict JSON (UTF-8, RFC 8259) with every field, and
// those names come back from it byte for byte.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "json_value.h"
#include "vorn-serve/serve_log.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

// Numbers are drawn from the end of the input and strings from its front, in the order of the
// calls, so moving a draw changes what every saved input means. Once the input runs out, integers
// come out as the low end of their range and bools as false, which leaves the optional fields
// unset.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using vorn::testing_support::JsonValue;
  FuzzedDataProvider in(data, size);
  vorn::tools::LogRecord r;
  r.time = std::chrono::system_clock::time_point(std::chrono::milliseconds(
      in.ConsumeIntegralInRange<std::int64_t>(0, 4102444800000)));  // to 2100
  r.event = static_cast<vorn::tools::LogEvent>(in.ConsumeIntegralInRange(0, 3));
  r.device = in.ConsumeRandomLengthString(300);
  if (in.ConsumeBool()) r.byId = in.ConsumeRandomLengthString(300);
  r.file = in.ConsumeRandomLengthString(300);
  r.size = in.ConsumeIntegral<std::uint64_t>();
  r.bytesServed = in.ConsumeIntegral<std::uint64_t>();
  r.covered = in.ConsumeIntegral<std::uint64_t>();
  r.missingRanges = in.ConsumeIntegral<std::uint64_t>();
  for (int i = in.ConsumeIntegralInRange(0, 40); i > 0; --i) {
    // Braces evaluate left to right, which fixes the order of the two draws. The pair is not
    // sorted, and the list's length need not match missingRanges.
    r.missing.push_back({in.ConsumeIntegral<std::uint64_t>(), in.ConsumeIntegral<std::uint64_t>()});
  }
  r.durationSeconds = in.ConsumeFloatingPointInRange(0.0, 1e9);
  r.recordsLost = in.ConsumeIntegral<std::uint64_t>();
  if (in.ConsumeBool()) r.rate = in.ConsumeFloatingPointInRange(0.0, 1e12);
  if (in.ConsumeBool())
    r.result = static_cast<vorn::tools::LogResult>(in.ConsumeIntegralInRange(0, 6));
  // This takes all that is left, so it must stay the last draw.
  if (in.ConsumeBool()) r.reason = in.ConsumeRemainingBytesAsString();

  const std::string line = vorn::tools::FormatLogRecord(r);
  // The first newline must be the last character. The empty test comes first because size() - 1
  // would wrap to npos, which find also returns.
  Check(!line.empty() && line.find('\n') == line.size() - 1);
  const std::optional<JsonValue> value =
      vorn::testing_support::ParseJson(line.substr(0, line.size() - 1));
  Check(value && value->kind == JsonValue::Kind::kObject && value->object.size() == 17);
  Check((*value)["device"].text == r.device);
  Check((*value)["file"].text == r.file);
  // An unset name must read as null, distinct from an empty string.
  Check(r.byId ? (*value)["by_id"].text == *r.byId
               : (*value)["by_id"].kind == JsonValue::Kind::kNull);
  Check(r.reason ? (*value)["reason"].text == *r.reason
                 : (*value)["reason"].kind == JsonValue::Kind::kNull);
  Check((*value)["missing"].array.size() == r.missing.size());
  // Compared as digits, since a double would round values above 2^53.
  Check((*value)["records_lost"].text == std::to_string(r.recordsLost));
  return 0;
}
