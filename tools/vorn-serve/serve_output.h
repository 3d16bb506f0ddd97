#pragma once
// Where one served port tells what it does: the progress of its download, its warnings and
// errors, and its events. One port alone prints them as vorn-serve always has (ServeReport);
// a server of many ports gathers them into one view.

#include <cstdint>
#include <string>

#include "vorn-serve/port_event.h"

namespace vorn::tools {

class ServeOutput {
 public:
  virtual void Start() = 0;                     // the port is open
  virtual void Update(std::uint64_t sent) = 0;  // the bytes served so far
  virtual void Warn(const std::string& text) = 0;
  virtual void Note(const std::string& text) = 0;  // for --verbose
  virtual void Error(const std::string& text) = 0;
  // The distinct bytes of the file the download sent, told just before Finish.
  virtual void Covered(std::uint64_t) {}
  // The download is over, ended by its target or not.
  virtual void Finish(bool ended) = 0;
  virtual void Event(const PortEvent&) {}

 protected:
  ~ServeOutput() = default;
};

}  // namespace vorn::tools
