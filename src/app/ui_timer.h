#pragma once
// A single-shot timer of the user-interface thread, run by whichever loop is current.

#include <functional>
#include <memory>

namespace vorn::app {

class UiTimer {
 public:
  virtual ~UiTimer() = default;
  // Fires once after ms; starting a running timer starts it anew.
  virtual void Start(int ms) = 0;
  virtual void Stop() = 0;
};

std::unique_ptr<UiTimer> MakeUiTimer(std::function<void()> fire);

}  // namespace vorn::app
