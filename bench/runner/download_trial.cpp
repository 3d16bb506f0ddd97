// One download: vorn-target pulls a file from one host over a fresh pty.
#include "runner/download_trial.h"

#include <signal.h>

#include <filesystem>

namespace vorn::bench {

namespace {

using namespace std::chrono_literals;
using testing_support::ChildCommand;
using testing_support::ChildProcess;
using testing_support::ReadText;

// How long a host may take to end once the target has: the Download dialog closes at the
// byte after the end, within milliseconds.
constexpr auto kCloseGrace = 1s;

ChildCommand Target(const std::string& program, const TrialPlan& plan) {
  TargetPlan target{plan.workDir + "/target-pty",
                    plan.workDir + "/target",
                    plan.size,
                    plan.block,
                    plan.check ? plan.file : std::string(),
                    plan.line};
  ChildCommand command = TargetCommand(program, target);
  command.workDir = plan.workDir;
  return command;
}

TrialResult Failed(std::string error) {
  TrialResult result;
  result.error = std::move(error);
  return result;
}

}  // namespace

TrialResult RunDownloadTrial(const Programs& programs, const Host& host, const TrialPlan& plan) {
  // COM1 is the runner's link to the target's: it outlives the target, so a host always finds
  // ./COM1 and never falls through to the machine's /dev/ttyS0, which is not opened.
  std::error_code ec;
  std::filesystem::create_symlink("target-pty", plan.workDir + "/COM1", ec);
  if (ec) return Failed("cannot link COM1: " + ec.message());
  std::string error;
  ChildProcess target;
  if (!target.Start(Target(programs.target, plan), error)) return Failed(error);
  if (!WaitForLink(plan.workDir + "/target-pty", target)) {
    return Failed("vorn-target made no link: " + ReadText(plan.workDir + "/target.err"));
  }
  ChildProcess server;
  if (!server.Start(HostCommand(host, plan.workDir, plan.file), error)) return Failed(error);

  const int targetStatus = target.Wait(30min);
  int hostStatus = server.Wait(kCloseGrace);
  bool cancelled = false;
  if (hostStatus < 0) {
    cancelled = host.kind == HostKind::kApp && kill(server.Pid(), SIGUSR1) == 0;
    hostStatus = server.Wait(30s);
  }
  if (hostStatus < 0) hostStatus = server.Kill();

  const std::string json = ReadText(plan.workDir + "/target.json");
  TrialResult result;
  result.cpuSeconds = server.CpuSeconds();
  result.maxRssKiB = server.MaxRssKiB();
  result.cancelled = cancelled;
  const Result<TargetFigures> read = ParseTargetJson(json);
  const bool parsed = read.Ok();
  const TargetFigures figures = parsed ? read.Value() : TargetFigures{};
  result.throughput = figures.throughput;
  result.p50 = figures.p50;
  result.p99 = figures.p99;
  result.max = figures.max;
  result.ok = parsed && targetStatus == 0 && hostStatus == 0;
  if (!result.ok) {
    result.error = host.name + ": target exit " + std::to_string(targetStatus) + ", host exit " +
                   std::to_string(hostStatus) + "; " + json +
                   ReadText(plan.workDir + "/target.err") + ReadText(plan.workDir + "/host.err");
  }
  return result;
}

}  // namespace vorn::bench
