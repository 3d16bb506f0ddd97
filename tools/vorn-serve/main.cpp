// vorn-serve: serves one file from the command line, to one target or to a rack of them.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "common/cli_text.h"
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
#include "vorn-serve/serve_writer.h"

namespace {

using namespace vorn;
using namespace vorn::tools;
using namespace std::chrono_literals;

// At the end, what is still queued for the log, then for standard error, gets this long;
// a signal's end stays within half a second whatever they do.
constexpr auto kLogGrace = 150ms;
constexpr auto kTextGrace = 150ms;

// Before the writer runs (and before a signal is caught): straight to standard error.
void Say(const std::string& text) {
  platform::PrintText(stderr, "vorn-serve: %s\n", TerminalText(text).c_str());
}

int BadUsage(const std::string& reason) {
  platform::PrintText(stderr, "vorn-serve: %s\n%s\n", TerminalText(reason).c_str(),
                      kServeUsageHint);
  return kServeBadUsage;
}

// What tells a file that changed while it was read: its size and modification time.
struct FileStamp {
  std::uintmax_t size = 0;
  std::filesystem::file_time_type time{};
  bool operator==(const FileStamp&) const = default;
};

std::optional<FileStamp> StampOf(const std::string& name) {
  const std::filesystem::path path = platform::PathOf(name);
  std::error_code error;
  FileStamp stamp;
  stamp.size = std::filesystem::file_size(path, error);
  if (!error) stamp.time = std::filesystem::last_write_time(path, error);
  if (error) return std::nullopt;
  return stamp;
}

// A file being copied in as vorn-serve starts would be served half-written: it is read
// again until its size and time stay the same over a whole read, and a file changed just
// before is looked at once more a moment later (a copy may be between two writes).
constexpr int kSteadyTries = 5;
constexpr auto kSteadyPause = 200ms;
constexpr auto kSettle = 100ms;

bool Steady(const std::string& path, const std::optional<FileStamp>& before) {
  if (!before) return !StampOf(path);  // nothing to judge by, as before the read
  if (StampOf(path) != before) return false;
  const auto age = std::filesystem::file_time_type::clock::now() - before->time;
  if (age >= kSettle) return true;
  std::this_thread::sleep_for(kSettle);
  return StampOf(path) == before;
}

// The whole file, before the port is opened, read while it did not change; false with the
// reason printed.
bool LoadFile(const std::string& path, FileImage& image) {
  for (int attempt = 1;; ++attempt) {
    const std::optional<FileStamp> before = StampOf(path);
    platform::RegularFile file;
    if (const Status opened = file.Open(path); !opened) {
      Say("cannot read " + path + ": " + opened.Why().Text());
      return false;
    }
    Result<FileImage> load = LoadFileImage(file, path);
    file.Close();
    if (load || load.What() == Failure::kRead) {
      if (Steady(path, before)) {
        if (load) {
          image = std::move(load.Value());
          return true;
        }
      } else if (attempt < kSteadyTries) {
        std::this_thread::sleep_for(kSteadyPause);
        continue;
      } else {
        Say(path + " kept changing while it was read (" + std::to_string(kSteadyTries) +
            " tries); not served");
        return false;
      }
    }
    Say(load.Why().Text());
    return false;
  }
}

// Every port at once, each from its own thread, in one view.
int ServeMany(const ServeRequest& common, const std::vector<ServePort>& ports,
              const ServeOptions& options, bool terminal, ServeWriter& writer, TextOut out) {
  std::vector<ServeRequest> requests;
  std::vector<PortLabel> labels;
  for (const ServePort& port : ports) {
    requests.push_back(common);
    requests.back().port = port;
    labels.push_back(PortLabel{port.device, ByIdName(platform::DevicePathForName(port.device))});
  }
  PortView view(std::move(out), terminal, options.quiet, options.station, common.size,
                std::move(labels), &PortView::Clock::now,
                [] { return platform::TerminalColumns(stderr); });
  writer.SetWarn(
      [&view](std::size_t port, const std::string& text) { view.Say(port, text, true); });
  int status = ServePorts(std::move(requests), view);
  writer.SetWarn(nullptr);  // the view goes now
  const std::uint64_t lost = writer.FinishLog(kLogGrace);
  if (lost > 0) status = MoreSerious(status, kServeLogLost);
  view.PrintSummary(status, lost);
  return status;
}

// Standard error through the writer, or straight when it cannot be had.
std::unique_ptr<AppendFile> ErrorOut() {
  auto out = std::make_unique<AppendFile>();
  if (!out->OpenStandardError()) return nullptr;
  return out;
}

}  // namespace

int Main(int argc, char** argv) {
  // A reader of standard error that goes away must not end the download: writes to it fail.
  platform::IgnoreBrokenPipes();
  AppendFile::FailWritesPastSizeLimit();  // a log that may not grow is a full disk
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
  Result<std::vector<ServePort>> resolved = ResolveServePorts(options);
  if (!resolved) return BadUsage(resolved.Why().Text());
  const std::vector<ServePort>& ports = resolved.Value();
  if (options.verbose) {
    for (const ServePort& port : ports) Say(port.origin);
  }
  // Each port takes descriptors: the limit is raised, or the shortage told, before any opens.
  if (Status enough = EnoughOpenFiles(ports.size()); !enough) {
    Say(enough.Why().Text());
    return kServeBadUsage;
  }
  std::unique_ptr<ServeLog> log;
  if (options.log) {
    log = std::make_unique<ServeLog>();
    if (Status opened = log->Open(*options.log); !opened) {
      Say(opened.Why().Text());
      return kServeBadUsage;
    }
  }
  FileImage file;
  if (!LoadFile(options.file, file)) return kServeFileFailed;
  if (options.image) {
    if (Status sound = CheckImage(file.bytes.get(), file.size); !sound) {
      Say(options.file + ": " + sound.Why().Text());
      return kServeFileFailed;
    }
  }
  std::unique_ptr<AppendFile> errorOut = ErrorOut();
  const bool direct = !errorOut;
  ServeWriter writer(std::move(log), std::move(errorOut));
  const TextOut out = direct
                          ? TextToFile(stderr)
                          : TextOut([&writer](std::string text) { writer.Text(std::move(text)); });
  std::optional<PortEventLog> events;
  if (options.log) {
    events.emplace(writer, DescribeLoggedFile(options.file, file.bytes.get(), file.size));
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
  int status = kServeEnded;
  if (ports.size() == 1 && !options.station) {
    request.port = ports.front();
    ServeReport report(out, terminal, options.quiet, file.size);
    // A box would stop a server no one watches: the text is a warning and serving goes on.
    platform::SetMessageBoxShower([&report](const std::string& text) { report.Warn(text); });
    writer.SetWarn([&report](std::size_t, const std::string& text) { report.Warn(text); });
    status = ServeDownload(request, report);
    platform::SetMessageBoxShower(nullptr);
    writer.SetWarn(nullptr);
    const std::uint64_t lost = writer.FinishLog(kLogGrace);
    if (lost > 0) status = MoreSerious(status, kServeLogLost);
    report.Close(lost);
  } else {
    status = ServeMany(request, ports, options, terminal, writer, out);
  }
  writer.Finish(kTextGrace);
  return status;
}

int main(int argc, char** argv) {
  // Main returns instead of exiting, so its log, events and image are destroyed before
  // InterruptedStatus settles the exit status.
  return vorn::tools::InterruptedStatus(Main(argc, argv));
}
