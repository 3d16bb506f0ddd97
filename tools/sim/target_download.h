#pragma once
// The block requests a target makes to cover a file: from offset 0 on, each asking for a
// whole block (the last one too, so that it runs past the end into the host's filler),
// except around ranges it is told never to ask for. A block that would reach into such a
// range is cut short at its start, and the next one begins right after it, so that exactly
// those bytes are never asked for.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sim/target.h"

namespace vorn::sim {

struct ByteRange {
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
};

struct BlockRequest {
  std::uint32_t offset = 0;
  std::uint16_t length = 0;
  bool operator==(const BlockRequest&) const = default;
};

class RequestPlan {
 public:
  // skip may overlap, be unordered or run past the end of the file; block is at least 1.
  RequestPlan(std::uint32_t size, std::uint16_t block, std::vector<ByteRange> skip = {});

  // The next request, or nullopt once the file is covered.
  std::optional<BlockRequest> Next();
  // File bytes (within size) that no request asks for.
  std::uint64_t Skipped() const { return skipped_; }

 private:
  struct Span {
    std::uint64_t begin;
    std::uint64_t end;
  };
  std::uint64_t size_;
  std::uint16_t block_;
  std::vector<Span> skip_;  // sorted, merged, cut to the file
  std::size_t nextSkip_ = 0;
  std::uint64_t offset_ = 0;
  std::uint64_t skipped_ = 0;
};

// A whole download as a target runs it: probe, block requests in order covering the file,
// CMD_END, then one more byte, as a real target's next output would be, so that the host's
// Download dialog closes.
struct TargetDownloadOptions {
  std::uint32_t size = 0;      // the file's size: blocks are asked for until it is covered
  std::uint16_t block = 4096;  // every request asks for this many bytes, the last one too
  // Ranges never asked for; the blocks next to them are cut short (RequestPlan).
  std::vector<ByteRange> skip;
  // Stop, without the end, once a block at or past this offset has been received: the
  // caller then hangs up the line.
  std::optional<std::uint32_t> hangUpAt;
  // Probe every probeInterval until the host answers (it stays silent until it serves);
  // otherwise one probe that must be answered within timeout.
  bool probeUntilAnswered = false;
  std::chrono::milliseconds probeInterval{200};
  std::chrono::milliseconds timeout{10'000};  // for each reply
  // A block whose reply did not come whole within timeout (or whose line hung up) is asked
  // for again, up to this many more times, as a loader does: what came of the late reply is
  // dropped first. 0: the first failure ends the download.
  unsigned retries = 0;
  // Before a retry after a hang-up: a new descriptor for the line (the device opened
  // again), or -1 when it cannot be had yet; the retry then waits timeout. May be empty.
  std::function<int()> reconnect;
  // With checkExpected, every payload byte is checked: expected's bytes, then 0xFF past its
  // end, as the host fills a block that runs past the end of the file.
  bool checkExpected = false;
  std::vector<std::uint8_t> expected;
  // Keep the file's bytes (the payloads cut to size), with 0xFF for skipped ones.
  bool keepReceived = false;
  // Pause between CMD_END and the byte after it, so that the host has handled the end
  // before that byte arrives; in one batch with it, the byte would not close the dialog.
  std::chrono::milliseconds endGap{100};
  std::uint8_t byteAfterEnd = '\n';
  // Time on the line after that byte: a pty that hangs up discards what its host has not yet
  // read, so a target that leaves at once can take the closing byte with it.
  std::chrono::milliseconds linger{300};
  // Called after every block with the file bytes received so far.
  std::function<void(std::uint64_t received, std::uint32_t size)> progress;
};

struct TargetDownloadResult {
  bool ok = false;
  Failure failure = Failure::kNone;  // why the line failed, when it did (see target.h)
  std::string error;                 // empty when ok
  std::uint64_t bytes = 0;           // file bytes received (filler not counted)
  std::uint64_t blocks = 0;
  std::uint64_t retries = 0;  // block requests asked again
  double seconds = 0;         // from the first block request to the last reply
  double throughput = 0;      // bytes per second
  // Turnaround of the block requests, in seconds.
  double turnaroundP50 = 0;
  double turnaroundP99 = 0;
  double turnaroundMax = 0;
  std::uint64_t mismatches = 0;  // payload bytes that differ from the expected ones
  std::uint64_t firstMismatch = 0;
  std::vector<std::uint8_t> received;  // with keepReceived
  // With hangUpAt: the download stopped there, as asked; ok is false and error says so.
  bool hungUpOnCue = false;
};

// Runs the download as target. A mismatch does not stop it: the host still gets its end.
// Only the bytes asked for are checked against expected.
TargetDownloadResult RunTargetDownload(Target& target, const TargetDownloadOptions& options);

// The nearest-rank percentile (0 to 100) of samples; 0 when there are none.
double Percentile(std::vector<double> samples, double percent);

}  // namespace vorn::sim
