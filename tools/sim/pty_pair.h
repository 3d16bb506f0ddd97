#pragma once
// A pseudo-terminal pair standing in for a serial line: the far side (master) is the
// target's end, the near side is the device the host opens by path.

#include <string>

#include "os/result.h"

namespace vorn::sim {

class PtyPair {
 public:
  PtyPair() = default;
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  // Makes the pair in raw mode. The near side stays open here too, so that the far side
  // sees no hang-up while the host has it closed. A pair made before is closed first.
  // A failure carries the system's error number and its text.
  Status Create();
  // The far side's descriptor, non-blocking; -1 before Create or after CloseFar.
  int Far() const { return far_; }
  // The path of the near side, for example /dev/pts/7.
  const std::string& NearPath() const { return nearPath_; }
  // Hangs up the line as a target that goes away does.
  void CloseFar();
  void CloseNear();

 private:
  int far_ = -1;
  int near_ = -1;
  std::string nearPath_;
};

}  // namespace vorn::sim
