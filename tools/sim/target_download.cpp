// A whole download as a target makes it: the requests that cover a file, and their checks.
#include "sim/target_download.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "download/frame_assembler.h"

namespace vorn::sim {

namespace {

using Clock = Target::Clock;

Status ProbeHost(Target& target, const TargetDownloadOptions& options) {
  if (!options.probeUntilAnswered) return target.Probe(options.timeout);
  for (bool unanswered = false;; unanswered = true) {
    const auto next = Clock::now() + options.probeInterval;
    const Status answered = target.Probe(options.probeInterval);
    if (answered) {
      // A host that opened the line late may still answer probes it found waiting; those
      // answers must not be taken for the first block's reply.
      if (unanswered) target.DropUntilQuiet(options.probeInterval);
      return answered;
    }
    // A garbled answer is no answer yet: a host's tty that is still being set up echoes
    // what it gets (cdc_acm's returned the probe's ETX as "^C"), and the next probe drops it.
    if (answered.What() != Failure::kTimeout && answered.What() != Failure::kInput) {
      return answered;
    }
    std::this_thread::sleep_until(next);
  }
}

void Check(const std::vector<std::uint8_t>& payload, std::uint32_t offset,
           const TargetDownloadOptions& options, TargetDownloadResult& result) {
  const auto& expected = options.expected;
  for (std::size_t i = 0; i < payload.size(); ++i) {
    const std::uint64_t at = std::uint64_t{offset} + i;
    const std::uint8_t want = at < expected.size() ? expected[at] : kFiller;
    if (payload[i] == want) continue;
    if (result.mismatches++ == 0) result.firstMismatch = at;
  }
}

void Summarise(const std::vector<double>& turnarounds, double seconds,
               TargetDownloadResult& result) {
  result.seconds = seconds;
  result.throughput = seconds > 0 ? static_cast<double>(result.bytes) / seconds : 0;
  result.turnaroundP50 = Percentile(turnarounds, 50);
  result.turnaroundP99 = Percentile(turnarounds, 99);
  result.turnaroundMax = Percentile(turnarounds, 100);
}

// A reply too late or garbled, or a line that hung up and may come back.
bool Retryable(Failure failure) {
  return failure == Failure::kTimeout || failure == Failure::kHangUp || failure == Failure::kInput;
}

// After a failed try of a block: the line made ready for the next one. A hung-up device is
// opened again; a line that is still there is cleared of what came of the late reply.
void PrepareRetry(Target& target, const TargetDownloadOptions& options, Failure failed) {
  if (failed != Failure::kHangUp) {
    target.DropUntilQuiet(std::chrono::milliseconds(100));
    return;
  }
  const int fd = options.reconnect ? options.reconnect() : -1;
  if (fd >= 0) {
    target.Reattach(fd);
  } else {
    std::this_thread::sleep_for(options.timeout);  // the device is not back yet
  }
}

// Asks for one block, again after each failed try as far as the options allow.
Status ReadBlockRetrying(Target& target, const BlockRequest& request,
                         const TargetDownloadOptions& options, std::vector<std::uint8_t>& payload,
                         TargetDownloadResult& result) {
  for (unsigned attempt = 0;; ++attempt) {
    const Status read = target.ReadBlock(request.offset, request.length, payload, options.timeout);
    if (read || attempt >= options.retries || !Retryable(read.What())) return read;
    ++result.retries;
    PrepareRetry(target, options, read.What());
  }
}

TargetDownloadResult Failed(TargetDownloadResult result, const Status& failed,
                            const std::string& during) {
  result.ok = false;
  result.failure = failed.What();
  result.error = during + ": " + failed.Why().Text();
  return result;
}

}  // namespace

double Percentile(std::vector<double> samples, double percent) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  // For 10 samples, 50 gives rank 5 and index 4, and 99 gives ceil(9.9) = 10 and index 9. A
  // percent of 0 gives rank 0, which the next line turns into index 0.
  const double rank = std::ceil(percent / 100.0 * static_cast<double>(samples.size()));
  const std::size_t index = rank < 1 ? 0 : static_cast<std::size_t>(rank) - 1;
  return samples[std::min(index, samples.size() - 1)];
}

TargetDownloadResult RunTargetDownload(Target& target, const TargetDownloadOptions& options) {
  TargetDownloadResult result;
  if (options.size > 0 && options.block == 0) {
    result.error = "a block size of 0 cannot cover the file";
    return result;
  }
  if (Status answered = ProbeHost(target, options); !answered) {
    return Failed(std::move(result), answered, "probe");
  }
  if (options.keepReceived) result.received.reserve(options.size);

  std::vector<double> turnarounds;
  turnarounds.reserve(options.block == 0 ? 0 : options.size / options.block + 1);
  std::vector<std::uint8_t> payload;
  RequestPlan plan(options.size, options.block, options.skip);
  const auto start = Clock::now();
  const auto elapsed = [&start] {
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  while (const std::optional<BlockRequest> request = plan.Next()) {
    const auto [at, length] = *request;
    if (Status read = ReadBlockRetrying(target, *request, options, payload, result); !read) {
      Summarise(turnarounds, elapsed(), result);
      return Failed(std::move(result), read, "block at offset " + std::to_string(at));
    }
    turnarounds.push_back(std::chrono::duration<double>(target.LastTurnaround()).count());
    const auto fileBytes = std::min<std::uint64_t>(length, options.size - at);
    result.bytes += fileBytes;
    ++result.blocks;
    if (options.checkExpected) Check(payload, at, options, result);
    if (options.keepReceived) {
      result.received.resize(at, 0xFF);  // bytes skipped before this block
      result.received.insert(result.received.end(), payload.begin(),
                             payload.begin() + static_cast<std::ptrdiff_t>(fileBytes));
    }
    if (options.progress) options.progress(result.bytes, options.size);
    if (options.hangUpAt && at >= *options.hangUpAt) {
      Summarise(turnarounds, elapsed(), result);
      result.hungUpOnCue = true;
      result.error = "hung up as asked after the block at offset " + std::to_string(at);
      return result;
    }
  }
  if (options.keepReceived) result.received.resize(options.size, 0xFF);
  Summarise(turnarounds, elapsed(), result);

  if (Status sent = target.SendEnd(); !sent) return Failed(std::move(result), sent, "end");
  std::this_thread::sleep_for(options.endGap);
  if (Status sent = target.SendByte(options.byteAfterEnd); !sent) {
    return Failed(std::move(result), sent, "after end");
  }
  std::this_thread::sleep_for(options.linger);

  result.ok = result.mismatches == 0;
  if (!result.ok) {
    result.error = std::to_string(result.mismatches) + " bytes differ from the expected ones, " +
                   "the first at offset " + std::to_string(result.firstMismatch);
  }
  return result;
}

RequestPlan::RequestPlan(std::uint32_t size, std::uint16_t block, std::vector<ByteRange> skip)
    : size_(size), block_(block) {
  // Once sorted by start, a range can only overlap or touch the last span kept, so one comparison
  // is enough to merge it.
  std::sort(skip.begin(), skip.end(),
            [](const ByteRange& a, const ByteRange& b) { return a.offset < b.offset; });
  for (const ByteRange& range : skip) {
    const std::uint64_t begin = range.offset;
    const std::uint64_t end = std::min<std::uint64_t>(begin + range.length, size_);
    if (begin >= end) continue;
    if (!skip_.empty() && begin <= skip_.back().end) {
      // The larger end wins, as a range may lie wholly inside the span before it.
      skip_.back().end = std::max(skip_.back().end, end);
    } else {
      skip_.push_back({begin, end});
    }
  }
  for (const Span& span : skip_) skipped_ += span.end - span.begin;
}

// With size 95, block 40 and bytes 50 to 59 skipped, the requests are 40 bytes at 0, 10 at 40 and
// 40 at 60, the last running past the end.
std::optional<BlockRequest> RequestPlan::Next() {
  while (nextSkip_ < skip_.size() && offset_ >= skip_[nextSkip_].begin) {
    offset_ = std::max(offset_, skip_[nextSkip_].end);
    ++nextSkip_;
  }
  if (offset_ >= size_ || block_ == 0) return std::nullopt;
  std::uint64_t length = block_;
  // The loop above leaves the next span's start beyond offset_, so the length is at least 1 and
  // the plan moves on.
  if (nextSkip_ < skip_.size()) length = std::min(length, skip_[nextSkip_].begin - offset_);
  const BlockRequest request{static_cast<std::uint32_t>(offset_),
                             static_cast<std::uint16_t>(length)};
  offset_ += length;
  return request;
}

}  // namespace vorn::sim
