#include "runner/download_trial.h"

#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <thread>

namespace vorn::bench {

namespace {

using namespace std::chrono_literals;
using testing_support::ChildCommand;
using testing_support::ChildProcess;
using testing_support::ReadText;

// How long a host may take to end once the target has: the Download dialog closes at the
// byte after the end, within milliseconds.
constexpr auto kCloseGrace = 1s;

// The number after "key": in vorn-target's one line of JSON.
bool JsonNumber(const std::string& json, const std::string& key, double& value) {
  const std::string quoted = "\"" + key + "\":";
  std::size_t at = json.find(quoted);
  if (at == std::string::npos) return false;
  std::istringstream in(json.substr(at + quoted.size()));
  return static_cast<bool>(in >> value);
}

bool WaitForLink(const std::string& path, ChildProcess& target) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  struct stat st {};
  while (lstat(path.c_str(), &st) != 0) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (target.Wait(0ms) >= 0) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

ChildCommand TargetCommand(const std::string& program, const TrialPlan& plan) {
  ChildCommand command;
  command.workDir = plan.workDir;
  command.stdoutPath = plan.workDir + "/target.json";
  command.stderrPath = plan.workDir + "/target.err";
  command.argv = {program,
                  "--pty-link",
                  plan.workDir + "/target-pty",
                  "--size",
                  std::to_string(plan.size),
                  "--block",
                  std::to_string(plan.block),
                  "--probe-until-answered",
                  "--json",
                  "--timeout",
                  "30"};
  if (plan.check) command.argv.insert(command.argv.end(), {"--expect", plan.file});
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
  if (!target.Start(TargetCommand(programs.target, plan), error)) return Failed(error);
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
  bool parsed = JsonNumber(json, "throughput", result.throughput) &&
                JsonNumber(json, "p50", result.p50) && JsonNumber(json, "p99", result.p99) &&
                JsonNumber(json, "max", result.max);
  result.ok = parsed && targetStatus == 0 && hostStatus == 0;
  if (!result.ok) {
    result.error = host.name + ": target exit " + std::to_string(targetStatus) + ", host exit " +
                   std::to_string(hostStatus) + "; " + json +
                   ReadText(plan.workDir + "/target.err") + ReadText(plan.workDir + "/host.err");
  }
  return result;
}

}  // namespace vorn::bench
