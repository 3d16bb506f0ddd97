// vorn-serve: serves one file to one target from the command line.
#include <cstdio>

#include "common/interrupts.h"
#include "common/serial_list.h"
#include "platform/interrupts.h"
#include "platform/system_error_text.h"
#include "platform/terminal.h"
#include "vorn-serve/serve_options.h"
#include "vorn-serve/serve_session.h"

namespace {

using namespace vorn;
using namespace vorn::tools;

int BadUsage(const std::string& reason) {
  std::fprintf(stderr, "vorn-serve: %s\n%s\n", reason.c_str(), kServeUsageHint);
  return kServeBadUsage;
}

// The whole file, before the port is opened; false with the reason printed.
bool LoadFile(const std::string& path, FileImage& image) {
  FileImageLoad load = LoadFileImage(path, image);
  if (load.result == FileImageResult::kLoaded) return true;
  if (load.result == FileImageResult::kCannotOpen || load.result == FileImageResult::kNotRegular) {
    std::string why = load.result == FileImageResult::kNotRegular
                          ? NotRegularReason(load.kind)
                          : platform::SystemErrorText(load.error);
    std::fprintf(stderr, "vorn-serve: cannot read %s: %s\n", path.c_str(), why.c_str());
  } else {
    std::fprintf(stderr, "vorn-serve: %s\n", FileImageMessage(load, path).c_str());
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // A reader of standard error that goes away must not end the download: writes to it fail.
  platform::IgnoreBrokenPipes();
  ServeInvocation command = ParseServeArgs(std::vector<std::string>(argv + 1, argv + argc));
  switch (command.command) {
    case ServeCommand::kBadUsage:
      return BadUsage(command.error);
    case ServeCommand::kHelp:
      std::fputs(ServeUsage().c_str(), stdout);
      return kServeEnded;
    case ServeCommand::kVersion:
      std::printf("vorn-serve %s\n", VORN_VERSION);
      return kServeEnded;
    case ServeCommand::kList: {
      auto devices = ListSerialDevices();
      if (devices.empty()) std::fputs("vorn-serve: no serial devices found\n", stderr);
      const std::string text =
          command.options.json ? FormatSerialDevicesJson(devices) : FormatSerialDevices(devices);
      std::fputs(text.c_str(), stdout);
      return kServeEnded;
    }
    case ServeCommand::kServe:
      break;
  }

  const ServeOptions& options = command.options;
  ServeRequest request;
  std::string error;
  if (!ResolveServePort(options, request.port, error)) return BadUsage(error);
  ServeLog log;
  if (options.log && !log.Open(*options.log, error)) {
    std::fprintf(stderr, "vorn-serve: %s\n", error.c_str());
    return kServeBadUsage;
  }
  if (!LoadFile(options.file, request.image)) return kServeFileFailed;
  if (options.log) {
    request.log = &log;
    request.loggedFile =
        DescribeLoggedFile(options.file, request.image.bytes.get(), request.image.size);
  }
  request.requireComplete = options.requireComplete;
  if (options.idleTimeout) {
    request.idleTimeout =
        std::chrono::milliseconds(static_cast<long long>(*options.idleTimeout * 1000));
  }
  request.lowLatency = options.lowLatency;
  request.verbose = options.verbose;
  request.wait = options.wait;
  request.interrupted = &CatchInterrupts();

  ServeReport report(stderr, platform::IsRedrawableTerminal(stderr), options.quiet,
                     request.image.size);
  return ServeDownload(std::move(request), report);
}
