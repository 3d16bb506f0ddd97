// A program run by a test or a benchmark, ended by it.
#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "os/tty_posix.h"

namespace vorn::testing_support {

namespace {

// Runs a child program for tests, from fork to exit status and resource use. Start opens the
// child's streams, forks, and gets a pidfd that becomes readable when the child ends; Wait polls
// it, and Kill forces the end. Both finish in Reap, which collects the status and accounting and
// clears pid_. A positive pid_ therefore means a child not yet reaped, and the other calls go by
// that; afterwards they give the stored status.
double Seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// Opened in the parent, before the child changes directory, so a relative path is taken from the
// caller's directory. An existing file is emptied.
int OpenOutput(const std::string& path) {
  return open(path.empty() ? "/dev/null" : path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
              0644);
}

// The descriptors the child gets as 0, 1 and 2, made before fork; closed when done with.
struct ChildStreams {
  int in = -1, out = -1, err = -1;
  // False when standard error is the caller's descriptor, which must stay open after Start.
  bool ownsErr = true;
  ~ChildStreams() {
    for (int fd : {in, out, ownsErr ? err : -1}) {
      if (fd >= 0) close(fd);
    }
  }
};

bool OpenStreams(const ChildCommand& command, ChildStreams& streams, std::string& error) {
  streams.in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  streams.out = OpenOutput(command.stdoutPath);
  // A descriptor given by the caller wins over stderrPath. If an open fails, those that worked are
  // closed by the ChildStreams destructor.
  streams.ownsErr = command.stderrFd < 0;
  streams.err = streams.ownsErr ? OpenOutput(command.stderrPath) : command.stderrFd;
  if (streams.in >= 0 && streams.out >= 0 && streams.err >= 0) return true;
  error = "cannot open the output of " + command.argv[0] + ": " + std::strerror(errno);
  return false;
}

// Only async-signal-safe calls between fork and exec.
[[noreturn]] void ExecChild(const ChildCommand& command, const ChildStreams& streams,
                            std::vector<char*>& argv) {
  // The kernel sends this signal when the thread that forked ends, not just the whole process, so
  // Start belongs on a thread that outlives the child.
  prctl(PR_SET_PDEATHSIG, SIGKILL);  // an interrupted run leaves nothing behind
  if (!command.workDir.empty() && chdir(command.workDir.c_str()) != 0) _exit(126);
  if (dup2(streams.in, 0) < 0 || dup2(streams.out, 1) < 0 || dup2(streams.err, 2) < 0) {
    _exit(126);
  }
  // No PATH search is made, and a relative argv[0] is resolved after the chdir above. Failures
  // here come after Start's fork, so they show as exit status 127, or 126 for the steps before,
  // not as a false Start.
  execv(argv[0], argv.data());
  _exit(127);
}

}  // namespace

ChildProcess::~ChildProcess() {
  Kill();
}

bool ChildProcess::Start(const ChildCommand& command, std::string& error) {
  if (command.argv.empty()) {
    error = "no program to run";
    return false;
  }
  // Built before fork because push_back may allocate, which is not allowed in the child. The
  // pointers borrow from command's strings.
  std::vector<char*> argv;
  for (const std::string& a : command.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  ChildStreams streams;
  if (!OpenStreams(command, streams, error)) return false;
  // setenv is not async-signal-safe, so the caller's own environment carries it to the child.
  for (const std::string& e : command.env) {
    const std::size_t eq = e.find('=');
    // Splits at the first '=', so "A=b=c" sets A to "b=c"; an entry without one is skipped. The
    // value stays set in the caller and reaches children started later.
    if (eq != std::string::npos) setenv(e.substr(0, eq).c_str(), e.c_str() + eq + 1, 1);
  }
  pid_ = fork();
  if (pid_ == 0) ExecChild(command, streams, argv);
  if (pid_ < 0) {
    error = std::string("fork: ") + std::strerror(errno);
    return false;
  }
  pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  if (pidfd_ < 0) {
    error = std::string("pidfd_open: ") + std::strerror(errno);
    // The child already runs but could not be waited for with a limit, so it is ended and reaped
    // before the failure is reported.
    Kill();
    return false;
  }
  return true;
}

bool ChildProcess::Start(const std::vector<std::string>& argv, const std::string& cwd,
                         const std::string& stdoutPath, const std::string& stderrPath) {
  ChildCommand command;
  command.argv = argv;
  command.workDir = cwd;
  command.stdoutPath = stdoutPath;
  command.stderrPath = stderrPath;
  std::string error;
  return Start(command, error);
}

bool ChildProcess::Start(const std::vector<std::string>& argv, const std::string& cwd,
                         const std::string& stdoutPath, int stderrFd) {
  ChildCommand command;
  command.argv = argv;
  command.workDir = cwd;
  command.stdoutPath = stdoutPath;
  command.stderrFd = stderrFd;
  std::string error;
  return Start(command, error);
}

// Blocks until the child has ended, so it is called once the pidfd is readable or SIGKILL was
// sent. Exit code 3 gives 3; death by SIGKILL gives 128 + 9 = 137.
int ChildProcess::Reap() {
  int status = 0;
  rusage usage{};
  if (wait4(pid_, &status, 0, &usage) != pid_) return -1;
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  cpuSeconds_ = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  maxRssKiB_ = usage.ru_maxrss;
  if (pidfd_ >= 0) close(pidfd_);
  pidfd_ = -1;
  pid_ = -1;
  return status_;
}

// A -1 at the limit leaves the child running, so Wait can be called again. An interrupted poll
// resumes with the time left to the fixed deadline.
int ChildProcess::Wait(std::chrono::milliseconds limit) {
  if (pid_ <= 0) return status_;
  pollfd p{pidfd_, POLLIN, 0};
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int rc = poll(&p, 1, platform::PollTimeout(deadline));
    if (rc > 0) return Reap();
    if (rc == 0 || errno != EINTR) return -1;
  }
}

int ChildProcess::Kill() {
  if (pid_ <= 0) return status_;
  // A child that has already exited but is not yet reaped is unaffected by the signal, so Reap
  // still returns its own exit status.
  kill(pid_, SIGKILL);
  return Reap();
}

void ChildProcess::Signal(int signal) const {
  // The check matters: after Reap pid_ is -1, and kill(-1, ...) would signal every process the
  // caller may signal.
  if (pid_ > 0) kill(pid_, signal);
}

std::string ReadText(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace vorn::testing_support
