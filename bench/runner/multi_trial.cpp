// One host serving many targets at once, a vorn-target on a pty for every port.
#include "runner/multi_trial.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include "runner/machine_load.h"

namespace vorn::bench {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing_support::ChildProcess;
using testing_support::ReadText;

MultiResult Failed(std::string error) {
  MultiResult result;
  result.error = std::move(error);
  return result;
}

std::string PortBase(const MultiPlan& plan, int port) {
  return plan.workDir + "/port" + std::to_string(port + 1);
}

using Children = std::vector<std::unique_ptr<ChildProcess>>;

// Each target's exit time, awaited side by side so that every one is seen as it happens, and
// the hosts' exit status. A target the host has left (its port failed, or the host could not
// serve many ports) would probe for ever, and a host whose targets have all gone may wait
// for ever: either is ended a grace after the other side has.
class Ends {
 public:
  Ends(Children& targets, Children& hosts)
      : targets_(targets), hosts_(hosts), ended_(targets.size()), statuses_(targets.size(), -1) {}

  void Await() {
    std::vector<std::thread> waiters;
    for (std::size_t k = 0; k < targets_.size(); ++k) {
      waiters.emplace_back([this, k] { Target(k); });
    }
    for (auto& host : hosts_) {
      const int status = Host(*host);
      if (hostStatus_ <= 0) hostStatus_ = status;
    }
    hostGone_.store(Clock::now().time_since_epoch().count());
    for (std::thread& waiter : waiters) waiter.join();
  }

  const std::vector<Clock::time_point>& Ended() const { return ended_; }
  const std::vector<int>& Statuses() const { return statuses_; }
  int HostStatus() const { return hostStatus_; }

 private:
  void Target(std::size_t k) {
    for (;;) {
      const int status = targets_[k]->Wait(kCheck);
      const auto now = Clock::now();
      if (status >= 0) {
        ended_[k] = now;
        statuses_[k] = status;
        break;
      }
      const auto gone = hostGone_.load();
      if (gone != 0 && now - Clock::time_point(Clock::duration(gone)) > kGrace) {
        statuses_[k] = targets_[k]->Kill();
        ended_[k] = now;
        break;
      }
    }
    --running_;
  }

  int Host(ChildProcess& host) {
    Clock::time_point allGone{};
    for (;;) {
      const int status = host.Wait(kCheck);
      if (status >= 0) return status;
      if (running_.load() > 0) continue;
      if (allGone == Clock::time_point{}) allGone = Clock::now();
      if (Clock::now() - allGone > kGrace) return host.Kill();
    }
  }

  static constexpr auto kCheck = 100ms;
  static constexpr auto kGrace = 5s;
  Children& targets_;
  Children& hosts_;
  std::vector<Clock::time_point> ended_;
  std::vector<int> statuses_;
  int hostStatus_ = -1;
  std::atomic<int> running_{static_cast<int>(targets_.size())};
  std::atomic<Clock::rep> hostGone_{0};
};

// A target exits a fixed time after its last reply (the end, the byte after it, its time on
// the line), so the span between exits, less each download's own seconds, is the span of
// the downloads.
double Span(const std::vector<Clock::time_point>& ended, const std::vector<TargetFigures>& ports) {
  Clock::time_point firstStart = Clock::time_point::max(), lastEnd = Clock::time_point::min();
  for (std::size_t k = 0; k < ports.size(); ++k) {
    const auto start = ended[k] - std::chrono::duration_cast<Clock::duration>(
                                      std::chrono::duration<double>(ports[k].seconds));
    firstStart = std::min(firstStart, start);
    lastEnd = std::max(lastEnd, ended[k]);
  }
  return std::chrono::duration<double>(lastEnd - firstStart).count();
}

// vorn-serve serves every port from one process; the bare responder serves one, so it runs
// once for each port, as far as the machine lets ports go on their own.
std::vector<testing_support::ChildCommand> Commands(const Host& host, const MultiPlan& plan,
                                                    const std::vector<std::string>& devices) {
  if (host.kind != HostKind::kBare) return {HostCommandOn(host, plan.workDir, devices, plan.file)};
  std::vector<testing_support::ChildCommand> commands;
  for (std::size_t k = 0; k < devices.size(); ++k) {
    commands.push_back(HostCommandOn(host, plan.workDir, {devices[k]}, plan.file));
    commands.back().stderrPath = plan.workDir + "/host" + std::to_string(k + 1) + ".err";
  }
  return commands;
}

}  // namespace

MultiResult RunMultiTrial(const Programs& programs, const Host& host, const MultiPlan& plan) {
  Children targets;
  std::vector<std::string> devices;
  std::string error;
  for (int k = 0; k < plan.ports; ++k) {
    const std::string base = PortBase(plan, k);
    TargetPlan port{base, base, plan.size, plan.block, plan.file, plan.line};
    testing_support::ChildCommand command = TargetCommand(programs.target, port);
    command.workDir = plan.workDir;
    targets.push_back(std::make_unique<ChildProcess>());
    if (!targets.back()->Start(command, error)) return Failed(error);
    devices.push_back(base);
  }
  for (int k = 0; k < plan.ports; ++k) {
    if (!WaitForLink(devices[k], *targets[k])) {
      return Failed("vorn-target made no link: " + ReadText(PortBase(plan, k) + ".err"));
    }
  }
  const MachineTimes before = ReadMachineTimes();
  Children servers;
  for (const testing_support::ChildCommand& command : Commands(host, plan, devices)) {
    servers.push_back(std::make_unique<ChildProcess>());
    if (!servers.back()->Start(command, error)) return Failed(error);
  }
  Ends ends(targets, servers);
  ends.Await();
  const MachineTimes after = ReadMachineTimes();
  const std::vector<int>& statuses = ends.Statuses();
  const int hostStatus = ends.HostStatus();

  MultiResult result;
  for (const auto& server : servers) {
    result.hostCpuSeconds += server->CpuSeconds();
    result.hostMaxRssKiB = std::max(result.hostMaxRssKiB, server->MaxRssKiB());
  }
  double cpu = result.hostCpuSeconds;
  for (const auto& target : targets) cpu += target->CpuSeconds();
  result.idleCores = IdleCores(before, after);
  result.ok = hostStatus == 0;
  result.error = result.ok ? ""
                           : host.name + " on " + std::to_string(plan.ports) + " ports: exit " +
                                 std::to_string(hostStatus) + "; " +
                                 ReadText(plan.workDir + "/host.err") +
                                 ReadText(plan.workDir + "/host1.err");
  for (int k = 0; k < plan.ports; ++k) {
    const std::string json = ReadText(PortBase(plan, k) + ".json");
    const Result<TargetFigures> read = ParseTargetJson(json);
    const TargetFigures figures = read ? read.Value() : TargetFigures{};
    if (!read || statuses[k] != 0) {
      result.ok = false;
      result.error += host.name + " port" + std::to_string(k + 1) + ": target exit " +
                      std::to_string(statuses[k]) + "; " + json +
                      ReadText(PortBase(plan, k) + ".err");
    }
    result.ports.push_back(figures);
  }
  if (result.ok) {
    result.spanSeconds = Span(ends.Ended(), result.ports);
    result.trialCores = cpu / result.spanSeconds;
  }
  return result;
}

}  // namespace vorn::bench
