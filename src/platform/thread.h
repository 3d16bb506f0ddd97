#pragma once
// A worker thread whose start can fail without throwing.

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace vorn::platform {

class Thread {
 public:
  Thread() = default;
  ~Thread();  // joins a thread still running
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  bool Finished() const { return finished_->load(std::memory_order_acquire); }
  // Waits for the end.
  void Join();

 private:
  friend class ThreadStarter;
  std::thread worker_;
  std::shared_ptr<std::atomic<bool>> finished_ = std::make_shared<std::atomic<bool>>(false);
};

// Starts threads; tests replace it to make a start fail.
class ThreadStarter {
 public:
  virtual ~ThreadStarter() = default;
  // Null when the thread could not be started.
  virtual std::unique_ptr<Thread> Start(std::function<void()> body);
};

ThreadStarter& DefaultThreadStarter();

}  // namespace vorn::platform
