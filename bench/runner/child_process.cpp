/*
 * Starts a program with fork and exec, waits for it with a time limit, and reads its exit status
 * and resource use from the kernel. Start sets pid_ and pidfd_; Wait polls the pidfd, and both
 * Wait and Kill finish in Reap, which clears the two again, so pid_ > 0 means a child not yet
 * reaped. The two free functions look at a live process from outside, through /proc.
 */
#include "runner/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace vorn::bench {

namespace {

double Seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// Only async-signal-safe calls between fork and exec.
[[noreturn]] void ExecChild(const ChildCommand& command, std::vector<char*>& argv) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);  // an interrupted run leaves no host or target behind
  // The directory changes before the opens and the exec, so relative paths in the command resolve
  // in workDir. Status 126 means the set-up failed, 127 that execv did.
  if (!command.workDir.empty() && chdir(command.workDir.c_str()) != 0) _exit(126);
  int out = open(command.stdoutPath.empty() ? "/dev/null" : command.stdoutPath.c_str(),
                 O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int err = open(command.stderrPath.empty() ? "/dev/null" : command.stderrPath.c_str(),
                 O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int in = open("/dev/null", O_RDONLY);
  if (out < 0 || err < 0 || in < 0) _exit(126);
  dup2(in, 0);
  dup2(out, 1);
  dup2(err, 2);
  execv(argv[0], argv.data());
  _exit(127);
}

}  // namespace

Child::~Child() {
  if (pid_ > 0) Kill();
}

bool Child::Start(const ChildCommand& command, std::string& error) {
  std::vector<char*> argv;
  // Built before the fork because it allocates. The pointers borrow command's strings, which must
  // stay unchanged until the exec.
  for (const std::string& a : command.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // setenv is not async-signal-safe, so the runner's own environment carries it to the child.
  for (const std::string& e : command.env) {
    const std::size_t eq = e.find('=');
    // Splits at the first '=': A=B=C sets A to B=C, and an entry without '=' is skipped.
    if (eq != std::string::npos) setenv(e.substr(0, eq).c_str(), e.c_str() + eq + 1, 1);
  }
  pid_ = fork();
  if (pid_ == 0) ExecChild(command, argv);
  if (pid_ < 0) {
    error = std::string("fork: ") + std::strerror(errno);
    return false;
  }
  pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  if (pidfd_ < 0) {
    error = std::string("pidfd_open: ") + std::strerror(errno);
    // Wait cannot work without the pidfd, so the child is ended here. The message is built first,
    // while errno still belongs to pidfd_open.
    Kill();
    return false;
  }
  return true;
}

ChildExit Child::Reap(int options) {
  ChildExit result;
  int status = 0;
  rusage usage{};
  pid_t got = wait4(pid_, &status, options, &usage);
  if (got != pid_) return result;
  result.exited = true;
  // A child ended by SIGKILL (9) gives 137.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.cpuSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  result.maxRssKiB = usage.ru_maxrss;
  close(pidfd_);
  pidfd_ = -1;
  pid_ = -1;
  return result;
}

ChildExit Child::Wait(std::chrono::milliseconds limit) {
  if (pid_ <= 0) return {};
  pollfd p{pidfd_, POLLIN, 0};
  // Fixed once, so a poll interrupted by a signal resumes with the time left, not the whole limit.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // Rounded up: with 0.4 ms left, poll gets 1 and not 0, which would end the wait early.
    auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    int rc = poll(&p, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
    // The pidfd is readable once the child has ended, so the blocking wait4 has its result ready.
    if (rc > 0) return Reap(0);
    if (rc == 0 || errno != EINTR) return {};
  }
}

ChildExit Child::Kill() {
  if (pid_ <= 0) return {};
  // A child that had already ended but was not reaped keeps its own exit status.
  kill(pid_, SIGKILL);
  return Reap(0);
}

double LiveThreadCpuSeconds(pid_t pid) {
  std::error_code ec;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  double total = 0;
  bool any = false;
  // With ec, a missing directory gives no entries instead of an exception, and the result is -1.
  for (const auto& entry : std::filesystem::directory_iterator(tasks, ec)) {
    std::ifstream in(entry.path() / "schedstat");
    unsigned long long ns = 0;
    if (in >> ns) {
      total += static_cast<double>(ns) / 1e9;
      any = true;
    }
  }
  return any ? total : -1;
}

bool HoldsOpen(pid_t pid, const std::string& path) {
  std::error_code ec;
  const std::filesystem::path fds = "/proc/" + std::to_string(pid) + "/fd";
  for (const auto& entry : std::filesystem::directory_iterator(fds, ec)) {
    std::error_code readError;
    // Compares the link's text, so path must be spelled as the kernel reports it; another symlink
    // to the same device does not match.
    if (std::filesystem::read_symlink(entry.path(), readError) == path) return true;
  }
  return false;
}

}  // namespace vorn::bench
