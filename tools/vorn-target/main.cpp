// vorn-target: a simulated target, for self-tests, demos and people writing target firmware.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/interrupts.h"
#include "download/file_image.h"
#include "platform/interrupts.h"
#include "platform/stdio_file.h"
#include "sim/target_download.h"
#include "vorn-target/pty_link.h"
#include "vorn-target/result_text.h"
#include "vorn-target/target_device.h"
#include "vorn-target/target_options.h"

namespace {

using namespace vorn;
using namespace vorn::tools;

enum TargetExit : int {
  kOk = 0,
  kBadUsage = 1,
  kLineFailed = 2,
  kFileFailed = 3,
  kLinkFailed = 4,
  kMismatch = 5,
  kInterrupted = 130,
};

void Say(const std::string& text) {
  std::fprintf(stderr, "vorn-target: %s\n", text.c_str());
}

bool LoadExpected(const std::string& path, std::vector<std::uint8_t>& bytes) {
  FileImage image;
  FileImageLoad load = LoadFileImage(path, image);
  if (load.result != FileImageResult::kLoaded) {
    std::string reason = FileImageMessage(load, path);
    Say(reason.empty() ? "cannot read " + path + ": " + std::strerror(load.error) : reason);
    return false;
  }
  bytes.assign(image.bytes.get(), image.bytes.get() + image.size);
  return true;
}

bool WriteOut(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  platform::File file(std::fopen(path.c_str(), "wb"));
  bool ok = file && (bytes.empty() || std::fwrite(bytes.data(), bytes.size(), 1, file.get()) == 1);
  ok = file && std::fclose(file.release()) == 0 && ok;
  if (!ok) Say("cannot write " + path + ": " + std::strerror(errno));
  return ok;
}

int ExitFor(const sim::TargetDownloadResult& result) {
  if (result.failure == sim::LineFailure::kInterrupted) return kInterrupted;
  if (result.failure != sim::LineFailure::kNone) return kLinkFailed;
  if (result.mismatches > 0) return kMismatch;
  return kOk;
}

}  // namespace

int main(int argc, char** argv) {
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

  const std::atomic<bool>& stop = CatchInterrupts();
  // A reader of the output that goes away must not end the download: writes to it fail.
  platform::IgnoreBrokenPipes();
  PtyLink pty;
  int fd = -1;
  std::string error;
  if (!o.ptyLink.empty()) {
    if (!pty.Create(o.ptyLink, error)) {
      Say(error);
      return kLineFailed;
    }
    fd = pty.Far();
    Say("waiting on " + o.ptyLink + " (" + pty.NearPath() + ")");
  } else {
    fd = OpenTargetDevice(o.device, o.speed, error);
    if (fd < 0) {
      Say(error);
      return kLineFailed;
    }
  }

  sim::Target target(fd, &stop);
  sim::TargetDownloadResult result = sim::RunTargetDownload(target, plan);
  if (o.ptyLink.empty()) close(fd);

  if (!result.error.empty()) Say(result.error);
  std::puts((o.json ? ResultJson(result, o.block) : ResultLine(result)).c_str());
  std::fflush(stdout);
  if (!o.out.empty() && !WriteOut(o.out, result.received)) return kFileFailed;
  return ExitFor(result);
}
