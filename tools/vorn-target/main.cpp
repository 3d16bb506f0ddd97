// vorn-target: a simulated target, for self-tests, demos and people writing target firmware.
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "common/command_options.h"
#include "download/file_image.h"
#include "os/os.h"
#include "sim/target_download.h"
#include "vorn-target/result_text.h"
#include "vorn-target/target_line.h"
#include "vorn-target/target_options.h"

namespace {

using namespace vorn;
using namespace vorn::tools;

// The numbers are not in order of severity: Worse holds the ranking, so a new status must be added
// there too. 130 follows the shell's custom of 128 plus the signal number, here 2 for SIGINT.
enum TargetExit : int {
  kOk = 0,
  kBadUsage = 1,
  kLineFailed = 2,
  kFileFailed = 3,
  kLinkFailed = 4,
  kMismatch = 5,
  kHungUpOnCue = 6,
  kInterrupted = 130,
};

// Of many boards' statuses the most serious wins; a hang-up that was asked for is the
// least of the failures.
int Worse(int a, int b) {
  // A status's place here is its rank. For instance, Worse(kMismatch, kLinkFailed) compares ranks
  // 2 and 3 and gives kLinkFailed, though its number, 4, is the smaller one. A status missing from
  // the list ranks at the end, above even kInterrupted.
  static const int order[] = {kOk,         kHungUpOnCue, kMismatch,   kLinkFailed,
                              kFileFailed, kLineFailed,  kInterrupted};
  const auto rank = [](int status) {
    return std::find(std::begin(order), std::end(order), status);
  };
  return rank(a) < rank(b) ? b : a;
}

void Say(const std::string& text) {
  std::fprintf(stderr, "vorn-target: %s\n", text.c_str());
}

bool LoadExpected(const std::string& path, std::vector<std::uint8_t>& bytes) {
  Result<FileImage> image = LoadFileImage(path);
  if (image.What() == Failure::kOpen) {
    Say("cannot read " + path + ": " + std::strerror(image.System()));
    return false;
  }
  if (!image) {
    Say(image.Why().Text());
    return false;
  }
  bytes.assign(image->bytes.get(), image->bytes.get() + image->size);
  return true;
}

bool WriteOut(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  platform::File file(std::fopen(path.c_str(), "wb"));
  // fwrite returns 0 for an item of size 0, so an empty download would look like a failed write
  // without the check for empty.
  bool ok = file && (bytes.empty() || std::fwrite(bytes.data(), bytes.size(), 1, file.get()) == 1);
  // fclose comes before ok in the condition, so the file is closed after a failed write too. Its
  // result counts because buffered bytes may only reach the disk here; release() keeps the File
  // from closing it a second time.
  ok = file && std::fclose(file.release()) == 0 && ok;
  if (!ok) Say("cannot write " + path + ": " + std::strerror(errno));
  return ok;
}

int ExitFor(const sim::TargetDownloadResult& result) {
  if (result.failure == Failure::kInterrupted) return kInterrupted;
  if (result.hungUpOnCue) return kHungUpOnCue;
  if (result.failure != Failure::kNone) return kLinkFailed;
  if (result.mismatches > 0) return kMismatch;
  return kOk;
}

// Sleeps for ms, in slices, so that an interrupt ends the pause; false when it did.
bool Pause(double ms, const std::atomic<bool>& stop) {
  const auto end = std::chrono::steady_clock::now() +
                   std::chrono::nanoseconds(static_cast<std::int64_t>(ms * 1e6));
  for (auto now = std::chrono::steady_clock::now(); now < end && !stop;
       now = std::chrono::steady_clock::now()) {
    // A pause of 120 ms sleeps about 50, 50 and 20 ms: the flag is looked at between slices, and
    // min keeps the last one from running past the end.
    std::this_thread::sleep_until(std::min(end, now + std::chrono::milliseconds(50)));
  }
  return !stop;
}

bool OpenLine(TargetLine& line, const TargetOptions& o) {
  if (Status opened = line.Open(o.device, o.ptyLink, o.speed); !opened) {
    Say(opened.Why().Text());
    return false;
  }
  if (!o.ptyLink.empty()) Say("waiting on " + o.ptyLink + " (" + line.PtyPath() + ")");
  return true;
}

// An interrupted run says how far it came, as its boards' lines do.
void SayInterrupted(const TargetOptions& o, unsigned done) {
  const std::string text =
      o.json ? "{\"interrupted\":true,\"boards_done\":" + std::to_string(done) +
                   ",\"boards\":" + std::to_string(o.boards) + "}"
             : "interrupted after " + std::to_string(done) + " of " + std::to_string(o.boards) +
                   (o.boards == 1 ? " board" : " boards");
  std::puts(text.c_str());
  std::fflush(stdout);
}

// Runs the boards in turn on line; the worst board's exit status, 130 once interrupted.
int RunBoards(const TargetOptions& o, sim::TargetDownloadOptions plan, TargetLine& line,
              const std::atomic<bool>& stop, unsigned& done) {
  int worst = kOk;
  for (unsigned board = 1; board <= o.boards; ++board) {
    const unsigned shown = o.boards > 1 ? board : 0;
    sim::Target target(line.Fd(), &stop);
    target.SetPacing(o.pacing);
    sim::TargetDownloadResult result = sim::RunTargetDownload(target, plan);
    if (!result.error.empty()) {
      Say((shown ? "board " + std::to_string(board) + ": " : std::string()) + result.error);
    }
    std::puts((o.json ? ResultJson(result, o.block, shown) : ResultLine(result, shown)).c_str());
    std::fflush(stdout);
    if (result.failure != Failure::kInterrupted) ++done;
    worst = Worse(worst, ExitFor(result));
    if (!o.out.empty() && !WriteOut(o.out, result.received)) worst = Worse(worst, kFileFailed);
    if (result.hungUpOnCue) line.HangUp();
    if (stop) return kInterrupted;
    if (result.hungUpOnCue || board == o.boards) break;

    // The next board probes until answered: its host may be slow to come back.
    plan.probeUntilAnswered = true;
    if (!std::binary_search(o.replugAfter.begin(), o.replugAfter.end(), board)) {
      if (!Pause(o.boardGapMs, stop)) return kInterrupted;
      continue;
    }
    line.HangUp();
    Say("line dropped after board " + std::to_string(board));
    if (!Pause(o.replugGapMs, stop)) return kInterrupted;
    if (!OpenLine(line, o)) return Worse(worst, kLineFailed);
  }
  return stop ? kInterrupted : worst;
}

}  // namespace

int Main(int argc, char** argv) {
  TargetInvocation command = ParseTargetArgs(std::vector<std::string>(argv + 1, argv + argc));
  switch (command.command) {
    case TargetCommand::kBadUsage:
      std::fprintf(stderr, "vorn-target: %s\n%s\n", command.error.c_str(), kTargetUsageHint);
      return kBadUsage;
    case TargetCommand::kHelp:
      std::fputs(kTargetUsage, stdout);
      return kOk;
    case TargetCommand::kVersion:
      std::printf("vorn-target %s\n", VORN_VERSION);
      return kOk;
    case TargetCommand::kRun:
      break;
  }
  const TargetOptions& o = command.options;

  sim::TargetDownloadOptions plan;
  plan.block = o.block;
  plan.probeUntilAnswered = o.probeUntilAnswered;
  plan.timeout = std::chrono::milliseconds(static_cast<long long>(o.timeout * 1000));
  plan.keepReceived = !o.out.empty();
  if (!o.expect.empty()) {
    if (!LoadExpected(o.expect, plan.expected)) return kFileFailed;
    plan.checkExpected = true;
  }
  plan.size = o.size ? *o.size : static_cast<std::uint32_t>(plan.expected.size());
  plan.skip = o.skip;
  plan.hangUpAt = o.hangUpAt;
  plan.retries = o.retries;

  // The paced line's sleeps end on time, not up to the default 50 us late.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  const std::atomic<bool>& stop = CatchInterrupts();
  // A reader of the output that goes away must not end the download: writes to it fail.
  platform::IgnoreBrokenPipes();
  TargetLine line;
  if (!OpenLine(line, o)) return stop ? kInterrupted : kLineFailed;
  if (!o.device.empty()) {
    // A device that hung up (a gadget unbound, an adapter pulled) is opened again to retry.
    plan.reconnect = [&line, &o] {
      line.HangUp();
      return line.Open(o.device, "", o.speed) ? line.Fd() : -1;
    };
  }
  unsigned done = 0;
  const int status = RunBoards(o, std::move(plan), line, stop, done);
  if (status == kInterrupted) SayInterrupted(o, done);
  return status;
}

int main(int argc, char** argv) {
  return vorn::tools::InterruptedStatus(Main(argc, argv));
}
