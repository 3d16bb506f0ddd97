// Many ports served from one process.
#include "vorn-serve/serve_ports.h"

#include <memory>
#include <system_error>
#include <thread>

#include "os/os.h"
#include "os/tools_os.h"
#include "runtime/message_box.h"

namespace vorn::tools {

namespace {

// One port's output, into the view.
class PortReport final : public ServeOutput {
 public:
  PortReport(PortView& view, std::size_t port) : view_(view), port_(port) {}

  // Start and Finish pass nothing on: the view learns of both through Event.
  void Start() override {}
  void Update(std::uint64_t sent) override { view_.Update(port_, sent); }
  void Warn(const std::string& text) override { view_.Say(port_, text, true); }
  void Note(const std::string& text) override { view_.Say(port_, text); }
  void Error(const std::string& text) override { view_.Say(port_, text); }
  void Finish(bool) override {}
  void Event(const PortEvent& event) override { view_.Event(event); }

 private:
  PortView& view_;
  std::size_t port_;
};

// While the ports run, a box is shown as a warning of the port whose threads asked for it.
class PortBoxes {
 public:
  // Keeps a reference to reports, which must outlive this object. A box whose source matches no
  // report still reaches stderr, without a port.
  explicit PortBoxes(const std::vector<std::unique_ptr<PortReport>>& reports) {
    platform::SetMessageBoxShower([&reports](const std::string& text) {
      const void* source = platform::MessageBoxSource::Current();
      for (const auto& report : reports) {
        // The session names its output, the ServeOutput within the report.
        const ServeOutput* output = report.get();
        if (output == source) return report->Warn(text);
      }
      platform::PrintText(stderr, "vorn-serve: warning: %s\n", text.c_str());
    });
  }
  ~PortBoxes() { platform::SetMessageBoxShower(nullptr); }
  PortBoxes(const PortBoxes&) = delete;
  PortBoxes& operator=(const PortBoxes&) = delete;
};

}  // namespace

std::size_t OpenFilesNeeded(std::size_t ports) {
  // Its device and its watcher's wake-up, and the lock file for a moment while it opens.
  constexpr std::size_t kPerPort = 3;
  constexpr std::size_t kProcess = 32;  // standard files, the log, udev, the writer, the list
  return kProcess + kPerPort * ports;
}

Status EnoughOpenFiles(std::size_t ports) {
  const std::size_t needed = OpenFilesNeeded(ports);
  Status raised = RaiseOpenFileLimit(needed);
  if (raised) return raised;
  return Error(raised.What(), raised.System(),
               std::to_string(ports) + " ports need up to " + std::to_string(needed) +
                   " open files, but " + raised.Why().Text());
}

int ServePorts(std::vector<ServeRequest> requests, PortView& view) {
  std::vector<std::unique_ptr<PortReport>> reports;
  for (std::size_t i = 0; i < requests.size(); ++i) {
    reports.push_back(std::make_unique<PortReport>(view, i));
    requests[i].portIndex = i;
  }
  // Sized once, so each thread writes its own element without a lock and no element moves.
  std::vector<int> results(requests.size(), kServeEnded);
  std::vector<std::thread> threads;
  {
    // The inner scope ends after the joins, so the box handler stays in place while any port
    // thread runs.
    PortBoxes boxes(reports);
    for (std::size_t i = 0; i < requests.size(); ++i) {
      try {
        // i is copied because the loop goes on changing it while the thread runs.
        threads.emplace_back([&, i] {
          results[i] = ServeDownload(requests[i], *reports[i]);
          view.Finished(i, results[i]);
        });
      } catch (const std::system_error&) {
        // With no thread to report for it, the port's failure is told from here, and Finished is
        // called as on the normal path. The other ports go on.
        PortEvent failed;
        failed.kind = PortEventKind::kFailed;
        failed.port = i;
        failed.device = requests[i].port.device;
        failed.result = results[i] = kServeDeviceFailed;
        failed.reason = "no thread could be started to serve it";
        failed.portFailed = true;
        failed.at = std::chrono::system_clock::now();
        view.Event(failed);
        if (requests[i].onEvent) requests[i].onEvent(failed);
        view.Finished(i, results[i]);
      }
    }
    view.RunUntilAllFinished();
    for (std::thread& thread : threads) thread.join();
  }
  int status = kServeEnded;
  for (int result : results) status = MoreSerious(status, result);
  return status;
}

}  // namespace vorn::tools
