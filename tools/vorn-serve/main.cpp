// vorn-serve: serves one file from the command line, to one target or to a rack of them.
#include <cstdio>

#include "common/command_options.h"
#include "common/serial_list.h"
#include "download/file_image.h"
#include "os/os.h"
#include "os/serial_device.h"
#include "os/tools_os.h"
#include "runtime/message_box.h"
#include "vorn-serve/image_check.h"
#include "vorn-serve/port_log.h"
#include "vorn-serve/serve_options.h"
#include "vorn-serve/serve_ports.h"
#include "vorn-serve/serve_report.h"
#include "vorn-serve/serve_session.h"

namespace {

using namespace vorn;
using namespace vorn::tools;

int BadUsage(const std::string& reason) {
  platform::PrintText(stderr, "vorn-serve: %s\n%s\n", reason.c_str(), kServeUsageHint);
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
    platform::PrintText(stderr, "vorn-serve: cannot read %s: %s\n", path.c_str(), why.c_str());
  } else {
    platform::PrintText(stderr, "vorn-serve: %s\n", FileImageMessage(load, path).c_str());
  }
  return false;
}

// Where a port's log warning goes: set once its output is there.
using LogWarn = std::function<void(std::size_t port, const std::string& text)>;

// Every port at once, each from its own thread, in one view.
int ServeMany(const ServeRequest& common, const std::vector<ServePort>& ports,
              const ServeOptions& options, bool terminal, LogWarn& logWarn) {
  std::vector<ServeRequest> requests;
  std::vector<PortLabel> labels;
  for (const ServePort& port : ports) {
    requests.push_back(common);
    requests.back().port = port;
    labels.push_back(PortLabel{port.device, ByIdName(platform::DevicePathForName(port.device))});
  }
  PortView view(stderr, terminal, options.quiet, options.station, common.size, std::move(labels),
                &PortView::Clock::now, [] { return platform::TerminalColumns(stderr); });
  logWarn = [&view](std::size_t port, const std::string& text) { view.Say(port, text, true); };
  const int status = ServePorts(std::move(requests), view);
  logWarn = nullptr;  // the view goes now
  view.PrintSummary(status);
  return status;
}

}  // namespace

int Main(int argc, char** argv) {
  // A reader of standard error that goes away must not end the download: writes to it fail.
  platform::IgnoreBrokenPipes();
  ServeInvocation command = ParseServeArgs(platform::ProgramArguments(argc, argv));
  switch (command.command) {
    case ServeCommand::kBadUsage:
      return BadUsage(command.error);
    case ServeCommand::kHelp:
      platform::WriteText(stdout, ServeUsage());
      return kServeEnded;
    case ServeCommand::kVersion:
      platform::PrintText(stdout, "vorn-serve %s\n", VORN_VERSION);
      return kServeEnded;
    case ServeCommand::kList: {
      auto devices = ListSerialDevices();
      if (devices.empty()) platform::WriteText(stderr, "vorn-serve: no serial devices found\n");
      const std::string text =
          command.options.json ? FormatSerialDevicesJson(devices) : FormatSerialDevices(devices);
      platform::WriteText(stdout, text);
      return kServeEnded;
    }
    case ServeCommand::kServe:
      break;
  }

  const ServeOptions& options = command.options;
  std::vector<ServePort> ports;
  std::string error;
  if (!ResolveServePorts(options, ports, error)) return BadUsage(error);
  if (options.verbose) {
    for (const ServePort& port : ports)
      std::fprintf(stderr, "vorn-serve: %s\n", port.origin.c_str());
  }
  ServeLog log;
  if (options.log && !log.Open(*options.log, error)) {
    platform::PrintText(stderr, "vorn-serve: %s\n", error.c_str());
    return kServeBadUsage;
  }
  FileImage file;
  if (!LoadFile(options.file, file)) return kServeFileFailed;
  if (options.image) {
    const std::string wrong = CheckImage(file.bytes.get(), file.size);
    if (!wrong.empty()) {
      platform::PrintText(stderr, "vorn-serve: %s: %s\n", options.file.c_str(), wrong.c_str());
      return kServeFileFailed;
    }
  }
  LogWarn logWarn;
  std::optional<PortEventLog> events;
  if (options.log) {
    events.emplace(log, DescribeLoggedFile(options.file, file.bytes.get(), file.size),
                   [&logWarn](std::size_t port, const std::string& text) {
                     if (logWarn) logWarn(port, text);
                   });
  }
  // One image for every port, read-only.
  const std::shared_ptr<const std::uint8_t[]> image(std::move(file.bytes));

  ServeRequest request;
  request.image = image;
  request.size = file.size;
  if (options.idleTimeout) {
    request.idleTimeout =
        std::chrono::milliseconds(static_cast<long long>(*options.idleTimeout * 1000));
  }
  request.lowLatency = options.lowLatency;
  request.verbose = options.verbose;
  request.wait = options.wait;
  request.station = options.station;
  request.interrupted = &CatchInterrupts();
  if (events) request.onEvent = [&events](const PortEvent& event) { events->Record(event); };
  if (options.requireComplete) request.judgeEnd = &RequireComplete;

  const bool terminal = platform::IsRedrawableTerminal(stderr);
  if (ports.size() == 1 && !options.station) {
    request.port = ports.front();
    ServeReport report(stderr, terminal, options.quiet, file.size);
    // A box would stop a server no one watches: the text is a warning and serving goes on.
    platform::SetMessageBoxShower([&report](const std::string& text) { report.Warn(text); });
    logWarn = [&report](std::size_t, const std::string& text) { report.Warn(text); };
    const int status = ServeDownload(request, report);
    platform::SetMessageBoxShower(nullptr);
    return status;
  }
  return ServeMany(request, ports, options, terminal, logWarn);
}

int main(int argc, char** argv) {
  return vorn::tools::InterruptedStatus(Main(argc, argv));
}
