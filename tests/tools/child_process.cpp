/*
 * Runs a program with its output redirected and waits for its end with a time limit. The Start
 * that takes a path for standard error opens the file and hands its descriptor to the other Start,
 * which forks and executes. A pidfd lets Wait sleep in poll; wait4 then fills usage_, from which
 * CpuSeconds adds user and system time. Wait sets pid_ to -1 once the child is reaped, so the
 * destructor kills only a child not yet collected.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace vorn::testing_support {

ChildProcess::~ChildProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (pidfd_ >= 0) close(pidfd_);
}

bool ChildProcess::Start(const std::vector<std::string>& argv, const std::string& cwd,
                         const std::string& stdoutPath, const std::string& stderrPath) {
  int err = open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (err < 0) return false;
  const bool started = Start(argv, cwd, stdoutPath, err);
  // The child has its own copy since fork, so the parent's can go whether or not the start
  // succeeded.
  close(err);
  return started;
}

bool ChildProcess::Start(const std::vector<std::string>& argv, const std::string& cwd,
                         const std::string& stdoutPath, int stderrFd) {
  // Everything the child needs is made before fork: after it, only exec-safe calls.
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  int out = open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) return false;
  pid_ = fork();
  if (pid_ == 0) {
    if ((!cwd.empty() && chdir(cwd.c_str()) != 0) || dup2(out, 1) < 0 || dup2(stderrFd, 2) < 0) {
      // 126 tells that the directory or the output could not be set up, 127 below that execv
      // failed.
      _exit(126);
    }
    int null = open("/dev/null", O_RDONLY);
    if (null >= 0) dup2(null, 0);
    execv(args[0], args.data());
    _exit(127);
  }
  close(out);
  if (pid_ < 0) return false;
  pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  return pidfd_ >= 0;
}

int ChildProcess::Wait(std::chrono::milliseconds limit) {
  if (pid_ <= 0) return -1;
  pollfd p{pidfd_, POLLIN, 0};
  // At the limit pid_ stays set, so the caller can wait again or send a signal first.
  if (poll(&p, 1, static_cast<int>(limit.count())) <= 0) return -1;
  int status = 0;
  if (wait4(pid_, &status, 0, &usage_) != pid_) return -1;
  pid_ = -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // SIGTERM, signal 15, gives 143.
  return 128 + WTERMSIG(status);
}

void ChildProcess::Signal(int signal) const {
  if (pid_ > 0) kill(pid_, signal);
}

double ChildProcess::CpuSeconds() const {
  auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage_.ru_utime) + seconds(usage_.ru_stime);
}

std::string ReadText(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace vorn::testing_support
