// The lines vorn-target prints of a board's result.
#include "vorn-target/result_text.h"

#include <gtest/gtest.h>

#include <string>

namespace vorn::tools {
namespace {

TEST(ResultText, JsonHasTheFigures) {
  sim::TargetDownloadResult r;
  r.ok = false;
  r.bytes = 16777216;
  r.blocks = 4096;
  r.seconds = 0.5;
  r.throughput = 33554432;
  r.turnaroundP50 = 0.0001;
  r.turnaroundP99 = 0.0003;
  r.turnaroundMax = 0.002;
  r.mismatches = 2;
  // The quotes must come out escaped, or the error text would end the JSON string early.
  r.error = "say \"no\"";
  // The block size is not part of the result and comes from the second argument. Here it equals
  // the number of blocks, since 4096 * 4096 = 16777216.
  EXPECT_EQ(ResultJson(r, 4096),
            "{\"ok\":false,\"bytes\":16777216,\"blocks\":4096,\"block\":4096,\"seconds\":0.5,"
            "\"throughput\":33554432,\"turnaround\":{\"p50\":0.0001,\"p99\":0.0003,\"max\":0.002},"
            "\"mismatches\":2,\"error\":\"say \\\"no\\\"\"}");
}

TEST(ResultText, LineGivesASerialLinesRateInKilobytes) {
  sim::TargetDownloadResult r;
  r.ok = true;
  r.bytes = 61440;
  r.blocks = 15;
  r.seconds = 5.333;
  r.throughput = 11520;
  r.turnaroundP50 = 0.356;
  r.turnaroundP99 = 0.357;
  r.turnaroundMax = 0.36;
  // Times are held in seconds and turnarounds printed in milliseconds, so 0.356 becomes 356.00. A
  // kilobyte is 1000 bytes here: 11520 prints as 11.5 kB/s.
  EXPECT_EQ(ResultLine(r),
            "received 61440 bytes in 15 blocks, 5.33 s (11.5 kB/s); turnaround p50 356.00 ms, "
            "p99 357.00 ms, max 360.00 ms");
}

TEST(ResultText, OneOfManyBoardsIsNumbered) {
  sim::TargetDownloadResult r;
  r.ok = true;
  r.bytes = 10;
  r.blocks = 1;
  // rfind from position 0 can match only at the start, so this checks that the board number leads
  // and leaves the rest of the text open.
  EXPECT_EQ(ResultJson(r, 16, 3).rfind("{\"board\":3,\"ok\":true,\"bytes\":10,", 0), 0u);
  EXPECT_EQ(ResultLine(r, 3).rfind("board 3: received 10 bytes in 1 blocks", 0), 0u);
}

}  // namespace
}  // namespace vorn::tools
