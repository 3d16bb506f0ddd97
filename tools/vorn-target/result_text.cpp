// vorn-target's report of a download.
#include "vorn-target/result_text.h"

#include <cmath>
#include <cstdio>

#include "common/cli_text.h"

namespace vorn::tools {

namespace {

// Six significant digits with trailing zeros dropped; small values take an exponent, which JSON
// allows: 0.0000123 becomes 1.23e-05.
std::string Number(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

}  // namespace

// The unit is chosen before rounding: 0.00025 gives "250 us", 0.0125 gives "12.50 ms", and exactly
// 1 already counts as seconds.
std::string FormatDuration(double seconds) {
  char text[32];
  if (seconds < 1e-3) {
    std::snprintf(text, sizeof text, "%.0f us", seconds * 1e6);
  } else if (seconds < 1) {
    std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
  } else {
    std::snprintf(text, sizeof text, "%.2f s", seconds);
  }
  return text;
}

// A board of 0 means a single-board run, as RunBoards passes it, and leaves the key out.
std::string ResultJson(const sim::TargetDownloadResult& r, unsigned block, unsigned board) {
  std::string json = "{";
  if (board > 0) json += "\"board\":" + std::to_string(board) + ",";
  json += "\"ok\":" + std::string(r.ok ? "true" : "false");
  json += ",\"bytes\":" + std::to_string(r.bytes);
  json += ",\"blocks\":" + std::to_string(r.blocks);
  json += ",\"block\":" + std::to_string(block);
  json += ",\"seconds\":" + Number(r.seconds);
  json += ",\"throughput\":" + std::to_string(std::llround(r.throughput));
  // These stay in seconds, like the total; only ResultLine scales them to a readable unit.
  json += ",\"turnaround\":{\"p50\":" + Number(r.turnaroundP50) +
          ",\"p99\":" + Number(r.turnaroundP99) + ",\"max\":" + Number(r.turnaroundMax) + "}";
  json += ",\"mismatches\":" + std::to_string(r.mismatches);
  // Present only when there were retries, so a reader must take a missing key as zero.
  if (r.retries > 0) json += ",\"retries\":" + std::to_string(r.retries);
  if (!r.error.empty()) json += ",\"error\":" + JsonString(r.error);
  return json + "}";
}

// Leaves out the error and mismatches: RunBoards says the error on standard error, and ExitFor
// turns mismatches into the exit status.
std::string ResultLine(const sim::TargetDownloadResult& r, unsigned board) {
  return (board > 0 ? "board " + std::to_string(board) + ": " : std::string()) + "received " +
         std::to_string(r.bytes) + " bytes in " + std::to_string(r.blocks) + " blocks, " +
         FormatDuration(r.seconds) + " (" + FormatRate(r.throughput) + "); turnaround p50 " +
         FormatDuration(r.turnaroundP50) + ", p99 " + FormatDuration(r.turnaroundP99) + ", max " +
         FormatDuration(r.turnaroundMax);
}

}  // namespace vorn::tools
