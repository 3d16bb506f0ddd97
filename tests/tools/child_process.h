#pragma once
// A program run by a test, with its output in files and its end awaited without polling.

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace vorn::testing_support {

class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();  // kills a child still running
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // argv[0] is the program's path. Standard output and error go to the files given.
  bool Start(const std::vector<std::string>& argv, const std::string& cwd,
             const std::string& stdoutPath, const std::string& stderrPath);
  // The same with standard error on a descriptor of the caller's (a pipe, a pty).
  bool Start(const std::vector<std::string>& argv, const std::string& cwd,
             const std::string& stdoutPath, int stderrFd);
  // The exit status (128 + n after signal n), or -1 when it did not end in time; usage
  // then holds the CPU time it used.
  int Wait(std::chrono::milliseconds limit);
  void Signal(int signal) const;
  const rusage& Usage() const { return usage_; }
  double CpuSeconds() const;

 private:
  pid_t pid_ = -1;
  int pidfd_ = -1;
  rusage usage_{};
};

std::string ReadText(const std::string& path);

}  // namespace vorn::testing_support
