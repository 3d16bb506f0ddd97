#pragma once
// The files and working directories of a run, under one temporary folder.

#include <cstdint>
#include <string>

#include "os/result.h"

namespace vorn::bench {

class BenchFiles {
 public:
  // Makes a fresh folder under parent (the system's temporary folder when empty); a failure
  // says which folder could not take it and why.
  Status Create(const std::string& parent);
  ~BenchFiles();  // removes the folder unless kept
  void Keep() { keep_ = true; }

  const std::string& Root() const { return root_; }
  // A file of size bytes in which misplaced blocks show; its path.
  std::string MakeFile(const std::string& name, std::uint32_t size, std::uint32_t seed);
  // A fresh, empty working directory for one trial.
  std::string NewWorkDir();

 private:
  std::string root_;
  int next_ = 0;
  bool keep_ = false;
};

}  // namespace vorn::bench
