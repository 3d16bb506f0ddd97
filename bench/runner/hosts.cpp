// The hosts the benchmark compares, and how each is started.
#include "runner/hosts.h"

namespace vorn::bench {

// Lists the programs the benchmark was built with and makes the command that starts each host. The
// paths come from build-time macros, and the application is added only where its macro is defined.
// HostCommand serves a line linked as COM1 and HostCommandOn a list of devices; both send standard
// error to host.err in the working directory, where the trials pick it up for their failure
// messages.
Programs BuiltPrograms() {
  Programs programs;
  programs.target = VORN_BENCH_TARGET;
  programs.hosts.push_back({HostKind::kBare, "bare responder", VORN_BENCH_BARE});
  programs.hosts.push_back({HostKind::kServe, "vorn-serve", VORN_BENCH_SERVE});
#ifdef VORN_BENCH_APP
  programs.hosts.push_back({HostKind::kApp, "application", VORN_BENCH_APP});
#endif
  return programs;
}

testing_support::ChildCommand HostCommand(const Host& host, const std::string& workDir,
                                          const std::string& file) {
  testing_support::ChildCommand command;
  command.workDir = workDir;
  command.stderrPath = workDir + "/host.err";
  switch (host.kind) {
    case HostKind::kBare:
      command.argv = {host.program, workDir + "/COM1", file};
      break;
    case HostKind::kServe:
      command.argv = {host.program, "--device", workDir + "/COM1", "--quiet", file};
      break;
    case HostKind::kApp:
      // No device is passed here: the application has to find COM1 in its working directory.
      command.argv = {host.program, file};
      // Qt's offscreen platform lets it run without a display.
      command.env = {"QT_QPA_PLATFORM=offscreen"};
      break;
  }
  return command;
}

testing_support::ChildCommand HostCommandOn(const Host& host, const std::string& workDir,
                                            const std::vector<std::string>& devices,
                                            const std::string& file) {
  testing_support::ChildCommand command;
  command.workDir = workDir;
  command.stderrPath = workDir + "/host.err";
  command.argv = {host.program};
  if (host.kind == HostKind::kServe) {
    for (const std::string& device : devices)
      command.argv.insert(command.argv.end(), {"--device", device});
    command.argv.push_back("--quiet");
  } else if (!devices.empty()) {
    command.argv.push_back(devices.front());
  }
  command.argv.push_back(file);
  return command;
}

}  // namespace vorn::bench
