#include "runner/multi_trial.h"

#include <algorithm>
#include <memory>
#include <thread>

namespace vorn::bench {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing_support::ChildProcess;
using testing_support::ReadText;

// How long the host may take to end once its last target has.
constexpr auto kCloseGrace = 5s;

MultiResult Failed(std::string error) {
  MultiResult result;
  result.error = std::move(error);
  return result;
}

std::string PortBase(const MultiPlan& plan, int port) {
  return plan.workDir + "/port" + std::to_string(port + 1);
}

// Each target's exit time, awaited side by side so that every one is seen as it happens.
std::vector<Clock::time_point> WaitForAll(std::vector<std::unique_ptr<ChildProcess>>& targets,
                                          std::vector<int>& statuses) {
  std::vector<Clock::time_point> ended(targets.size());
  statuses.assign(targets.size(), -1);
  std::vector<std::thread> waiters;
  for (std::size_t k = 0; k < targets.size(); ++k) {
    waiters.emplace_back([&, k] {
      statuses[k] = targets[k]->Wait(30min);
      ended[k] = Clock::now();
    });
  }
  for (std::thread& waiter : waiters) waiter.join();
  return ended;
}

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

}  // namespace

MultiResult RunMultiTrial(const Programs& programs, const Host& host, const MultiPlan& plan) {
  std::vector<std::unique_ptr<ChildProcess>> targets;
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
  ChildProcess server;
  if (!server.Start(HostCommandOn(host, plan.workDir, devices, plan.file), error)) {
    return Failed(error);
  }
  std::vector<int> statuses;
  const std::vector<Clock::time_point> ended = WaitForAll(targets, statuses);
  int hostStatus = server.Wait(kCloseGrace);
  if (hostStatus < 0) hostStatus = server.Kill();

  MultiResult result;
  result.hostCpuSeconds = server.CpuSeconds();
  result.hostMaxRssKiB = server.MaxRssKiB();
  result.ok = hostStatus == 0;
  result.error = result.ok
                     ? ""
                     : host.name + " on " + std::to_string(plan.ports) + " ports: exit " +
                           std::to_string(hostStatus) + "; " + ReadText(plan.workDir + "/host.err");
  for (int k = 0; k < plan.ports; ++k) {
    const std::string json = ReadText(PortBase(plan, k) + ".json");
    TargetFigures figures;
    if (!ParseTargetJson(json, figures) || statuses[k] != 0) {
      result.ok = false;
      result.error += host.name + " port" + std::to_string(k + 1) + ": target exit " +
                      std::to_string(statuses[k]) + "; " + json +
                      ReadText(PortBase(plan, k) + ".err");
    }
    result.ports.push_back(figures);
  }
  if (result.ok) result.spanSeconds = Span(ended, result.ports);
  return result;
}

}  // namespace vorn::bench
