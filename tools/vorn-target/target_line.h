#pragma once
// vorn-target's line: a pty behind a link it makes, or a device it opens; it can be hung
// up, and then opened again as a new one.

#include <cstdint>
#include <string>

#include "vorn-target/pty_link.h"

namespace vorn::tools {

class TargetLine {
 public:
  TargetLine() = default;
  ~TargetLine();
  TargetLine(const TargetLine&) = delete;
  TargetLine& operator=(const TargetLine&) = delete;

  // A pty linked at ptyLink when that is given, else device at speed. False with a one-line
  // reason.
  bool Open(const std::string& device, const std::string& ptyLink, std::uint32_t speed,
            std::string& error);
  // The target's descriptor; -1 when hung up.
  int Fd() const { return device_ >= 0 ? device_ : pty_.Far(); }
  // The host's side of the pty, for example /dev/pts/7.
  const std::string& PtyPath() const { return pty_.NearPath(); }
  // Closes the line, so that the host sees a hang-up; a pty's link goes with it.
  void HangUp();

 private:
  PtyLink pty_;
  int device_ = -1;
};

}  // namespace vorn::tools
