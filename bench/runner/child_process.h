#pragma once
// The programs a benchmark runs: started in a working directory of their own, waited for
// with a time limit, and measured by the kernel's own accounting.

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace vorn::bench {

struct ChildCommand {
  std::vector<std::string> argv;  // argv[0] is the program's path
  std::string workDir;            // empty: the runner's own
  std::string stdoutPath;         // empty: /dev/null; the same for stderrPath
  std::string stderrPath;
  std::vector<std::string> env;  // NAME=VALUE added to the runner's environment
};

struct ChildExit {
  bool exited = false;  // false: still running at the time limit, or never started
  int status = -1;      // the exit status, or 128 + the signal that ended it
  double cpuSeconds = 0;
  long maxRssKiB = 0;
};

class Child {
 public:
  Child() = default;
  ~Child();  // a child still running is killed and reaped
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool Start(const ChildCommand& command, std::string& error);
  // Waits until the child has ended or limit has passed; reaps it when it has ended.
  ChildExit Wait(std::chrono::milliseconds limit);
  // Ends a child that is still running and reaps it.
  ChildExit Kill();
  bool Running() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }

 private:
  ChildExit Reap(int options);

  pid_t pid_ = -1;
  int pidfd_ = -1;
};

// CPU time of the threads the process has now, in seconds, from the scheduler's
// nanosecond figures (threads that have ended are not counted); -1 when it is gone.
double LiveThreadCpuSeconds(pid_t pid);

// True once the process holds a descriptor open on path (for example a pty's near side).
bool HoldsOpen(pid_t pid, const std::string& path);

}  // namespace vorn::bench
