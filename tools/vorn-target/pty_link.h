#pragma once
// A pseudo-terminal pair for vorn-target, with a symbolic link to the host's side (for
// example ./COM1), valid while the object lives: the pair's own hold on that side keeps
// the pty alive while the host closes and reopens it.

#include <string>

#include "sim/pty_pair.h"

namespace vorn::tools {

class PtyLink {
 public:
  PtyLink() = default;
  ~PtyLink();  // removes the link, if it still leads to this pty
  PtyLink(const PtyLink&) = delete;
  PtyLink& operator=(const PtyLink&) = delete;

  // Replaces an earlier link at path, but never a file that is not a link. False with a
  // one-line reason.
  bool Create(const std::string& path, std::string& error);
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

}  // namespace vorn::tools
