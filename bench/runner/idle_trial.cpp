// A host on a line that stays silent, then hangs up: the share of a core it takes.
#include "runner/idle_trial.h"

#include <filesystem>
#include <thread>

#include "runner/process_state.h"
#include "sim/pty_pair.h"

namespace vorn::bench {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing_support::ChildProcess;

// Start-up is not idling: the host has opened the line, and then had time to settle.
constexpr auto kSettle = 1s;

IdleResult Failed(std::string error) {
  IdleResult result;
  result.error = std::move(error);
  return result;
}

double Percent(double cpuSeconds, Clock::duration wall) {
  return 100.0 * cpuSeconds / std::chrono::duration<double>(wall).count();
}

bool WaitUntilOpen(ChildProcess& host, const std::string& path) {
  const auto deadline = Clock::now() + 10s;
  while (!HoldsOpen(host.Pid(), path)) {
    if (Clock::now() > deadline || host.Wait(0ms) >= 0) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

}  // namespace

IdleResult RunIdleTrial(const Host& host, const IdlePlan& plan) {
  sim::PtyPair pty;
  if (!pty.Create()) return Failed("cannot make a pty pair");
  std::error_code ec;
  std::filesystem::create_symlink(pty.NearPath(), plan.workDir + "/COM1", ec);
  if (ec) return Failed("cannot link COM1: " + ec.message());

  ChildProcess server;
  std::string error;
  if (!server.Start(HostCommand(host, plan.workDir, plan.file), error)) return Failed(error);
  if (!WaitUntilOpen(server, pty.NearPath())) return Failed(host.name + " did not open COM1");
  std::this_thread::sleep_for(kSettle);

  IdleResult result;
  const double before = LiveThreadCpuSeconds(server.Pid());
  const auto start = Clock::now();
  std::this_thread::sleep_for(plan.silent);
  const double atHangUp = LiveThreadCpuSeconds(server.Pid());
  const auto hangUp = Clock::now();
  if (before < 0 || atHangUp < 0) return Failed(host.name + " ended while the line was silent");
  result.silentPercent = Percent(atHangUp - before, hangUp - start);

  pty.CloseFar();
  double after = 0;
  if (server.Wait(plan.hungUp) >= 0) {
    // Its whole usage, less what its live threads had used by the hang-up: threads that
    // ended earlier count against it, so the figure errs high, never low.
    result.exitedOnHangUp = true;
    after = server.CpuSeconds();
  } else {
    after = LiveThreadCpuSeconds(server.Pid());
    server.Kill();
  }
  result.hungUpPercent = Percent(after - atHangUp, plan.hungUp);
  result.ok = true;
  return result;
}

}  // namespace vorn::bench
