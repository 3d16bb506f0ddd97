#pragma once
// The target's end of the line: a serial device, or a pty whose host side is linked where
// the host looks for it.

#include <cstdint>
#include <string>

#include "os/result.h"
#include "sim/pty_pair.h"

namespace vorn::tools {

// A pseudo-terminal pair for vorn-target, with a symbolic link to the host's side (for
// example ./COM1), valid while the object lives: the pair's own hold on that side keeps
// the pty alive while the host closes and reopens it.
class PtyLink {
 public:
  PtyLink() = default;
  ~PtyLink();  // removes the link, if it still leads to this pty
  PtyLink(const PtyLink&) = delete;
  PtyLink& operator=(const PtyLink&) = delete;

  // Replaces an earlier link at path, but never a file that is not a link. A failure with a
  // one-line reason.
  Status Create(const std::string& path);
  // Hangs up the line, as an adapter pulled out does: closes the pty, so that a host that
  // has it open sees a hang-up, and removes the link. Create makes a new one.
  void Drop();
  int Far() const { return pair_.Far(); }
  const std::string& NearPath() const { return pair_.NearPath(); }

 private:
  void RemoveLink();

  sim::PtyPair pair_;
  std::string link_;
};

// vorn-target's end of a real serial line.
// Opens path for reading and writing, raw, at speed with 8 data bits, no parity and one
// stop bit when it is a tty. The descriptor, or a failure with a one-line reason.
Result<int> OpenTargetDevice(const std::string& path, std::uint32_t speed);

// vorn-target's line: a pty behind a link it makes, or a device it opens; it can be hung
// up, and then opened again as a new one.
class TargetLine {
 public:
  TargetLine() = default;
  ~TargetLine();
  TargetLine(const TargetLine&) = delete;
  TargetLine& operator=(const TargetLine&) = delete;

  // A pty linked at ptyLink when that is given, else device at speed. A failure with a
  // one-line reason.
  Status Open(const std::string& device, const std::string& ptyLink, std::uint32_t speed);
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
