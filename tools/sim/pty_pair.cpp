// A pseudo-terminal pair standing in for a serial line.
#include "sim/pty_pair.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vorn::sim {

PtyPair::~PtyPair() {
  CloseFar();
  CloseNear();
}

Status PtyPair::Create() {
  CloseFar();
  CloseNear();
  char name[256] = {};
  termios raw{};
  cfmakeraw(&raw);
  if (openpty(&far_, &near_, name, &raw, nullptr) != 0) {
    const int error = errno;
    return Error(Failure::kSystem, error, std::strerror(error));
  }
  // The far side sees the host's bytes unchanged too.
  tcsetattr(far_, TCSANOW, &raw);
  fcntl(near_, F_SETFD, FD_CLOEXEC);
  fcntl(far_, F_SETFL, fcntl(far_, F_GETFL) | O_NONBLOCK);
  fcntl(far_, F_SETFD, FD_CLOEXEC);
  nearPath_ = name;
  return {};
}

void PtyPair::CloseNear() {
  if (near_ >= 0) close(near_);
  near_ = -1;
}

void PtyPair::CloseFar() {
  if (far_ >= 0) close(far_);
  far_ = -1;
}

}  // namespace vorn::sim
