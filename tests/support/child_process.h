#pragma once
// A program run by a test or a benchmark: started in a working directory of its own, with
// its output in files, its end awaited without polling, and measured by the kernel's own
// accounting.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace vorn::testing_support {

struct ChildCommand {
  std::vector<std::string> argv;  // argv[0] is the program's path
  std::string workDir;            // empty: the caller's own
  std::string stdoutPath;         // empty: /dev/null; the same for stderrPath
  std::string stderrPath;
  int stderrFd = -1;             // when set, standard error goes there (a pipe, a pty)
  std::vector<std::string> env;  // NAME=VALUE added to the caller's environment
};

class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();  // a child still running is killed and reaped
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // False with the reason when it could not be started.
  bool Start(const ChildCommand& command, std::string& error);
  // Standard output and error to the files given, relative to the caller's directory.
  bool Start(const std::vector<std::string>& argv, const std::string& cwd,
             const std::string& stdoutPath, const std::string& stderrPath);
  // The same with standard error on a descriptor of the caller's.
  bool Start(const std::vector<std::string>& argv, const std::string& cwd,
             const std::string& stdoutPath, int stderrFd);

  // The exit status (128 + n after signal n) once it has ended, or -1 when it is still
  // running at the limit or was never started.
  int Wait(std::chrono::milliseconds limit);
  // Ends a child that is still running; its exit status as Wait gives it.
  int Kill();
  void Signal(int signal) const;
  pid_t Pid() const { return pid_; }

  // What it used in all, once it has ended.
  double CpuSeconds() const { return cpuSeconds_; }
  long MaxRssKiB() const { return maxRssKiB_; }

 private:
  int Reap();

  pid_t pid_ = -1;
  int pidfd_ = -1;
  int status_ = -1;
  double cpuSeconds_ = 0;
  long maxRssKiB_ = 0;
};

// The whole of a file, empty when it cannot be read.
std::string ReadText(const std::string& path);

}  // namespace vorn::testing_support
