// vorn-target's command line as the benchmarks start it.
#include "runner/target_command.h"

#include <sys/stat.h>

#include <sstream>
#include <thread>

namespace vorn::bench {

namespace {

using namespace std::chrono_literals;

// A stream prints 2.5 as "2.5", where std::to_string would pad it to "2.500000".
std::string Number(double value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

// The number after "key": in the target's one line of JSON.
bool JsonNumber(const std::string& json, const std::string& key, double& value) {
  // The quotes and the colon belong to the search, so a key cannot match inside a longer one; the
  // colon must follow the key with no space between.
  const std::string quoted = "\"" + key + "\":";
  std::size_t at = json.find(quoted);
  if (at == std::string::npos) return false;
  std::istringstream in(json.substr(at + quoted.size()));
  // Extraction stops at the first character that cannot belong to a number, such as a comma, and
  // fails when no number is there.
  return static_cast<bool>(in >> value);
}

}  // namespace

testing_support::ChildCommand TargetCommand(const std::string& program, const TargetPlan& plan) {
  testing_support::ChildCommand command;
  command.stdoutPath = plan.outputBase + ".json";
  command.stderrPath = plan.outputBase + ".err";
  command.argv = {program,
                  "--pty-link",
                  plan.link,
                  "--size",
                  std::to_string(plan.size),
                  "--block",
                  std::to_string(plan.block),
                  "--probe-until-answered",
                  "--json",
                  "--timeout",
                  "30"};
  // Options that are not set stay off the command line altogether, rather than being passed empty
  // or as 0.
  if (!plan.expect.empty()) command.argv.insert(command.argv.end(), {"--expect", plan.expect});
  if (plan.line.pace > 0) {
    command.argv.insert(command.argv.end(), {"--pace", std::to_string(plan.line.pace)});
  }
  if (plan.line.requestLatencyMs > 0) {
    command.argv.insert(command.argv.end(),
                        {"--request-latency", Number(plan.line.requestLatencyMs)});
  }
  return command;
}

Result<TargetFigures> ParseTargetJson(const std::string& json) {
  TargetFigures figures;
  // The chain stops at the first key that is missing, and the partly filled figures are then
  // dropped in favour of the error.
  if (JsonNumber(json, "throughput", figures.throughput) &&
      JsonNumber(json, "seconds", figures.seconds) && JsonNumber(json, "p50", figures.p50) &&
      JsonNumber(json, "p99", figures.p99) && JsonNumber(json, "max", figures.max)) {
    return figures;
  }
  return Error(Failure::kInput, "no figures in the target's output");
}

bool WaitForLink(const std::string& path, testing_support::ChildProcess& target) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  struct stat st {};
  // lstat looks at the link itself, not at what it points to. Anything already at this path ends
  // the wait at once, so the path must be free before the target starts.
  while (lstat(path.c_str(), &st) != 0) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // A zero timeout only polls, so a target that has ended is noticed on the next pass instead of
    // after the full 10 s.
    if (target.Wait(0ms) >= 0) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

}  // namespace vorn::bench
