#pragma once
// The hosts the benchmark compares, and how each is started against a line linked as COM1
// in its working directory.

#include <string>
#include <vector>

#include "support/child_process.h"

namespace vorn::bench {

enum class HostKind { kBare, kServe, kApp };

struct Host {
  HostKind kind;
  std::string name;     // as the tables show it
  std::string program;  // path of the executable
};

// The programs of this build; the application's host is absent without the windows.
struct Programs {
  std::string target;
  std::vector<Host> hosts;  // the bare responder first: the others are measured against it
};

Programs BuiltPrograms();

// Starts host on workDir/COM1, serving file.
testing_support::ChildCommand HostCommand(const Host& host, const std::string& workDir,
                                          const std::string& file);
// Starts host on every one of devices (vorn-serve), or on the first (the bare responder, which
// serves one line); output to workDir.
testing_support::ChildCommand HostCommandOn(const Host& host, const std::string& workDir,
                                            const std::vector<std::string>& devices,
                                            const std::string& file);

}  // namespace vorn::bench
