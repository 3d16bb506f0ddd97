/*
 * Runs a body on a worker that sets a shared flag as its last step, so Finished() can be polled
 * without blocking in Join().
 */
#include "platform/thread.h"

#include <system_error>

namespace vorn::platform {

Thread::~Thread() {
  Join();
}

void Thread::Join() {
  // joinable() is false after an earlier join or a failed start, so a repeated call does nothing.
  if (worker_.joinable()) worker_.join();
}

std::unique_ptr<Thread> ThreadStarter::Start(std::function<void()> body) {
  auto thread = std::make_unique<Thread>();
  auto finished = thread->finished_;
  try {
    thread->worker_ = std::thread([body = std::move(body), finished] {
      body();
      finished->store(true, std::memory_order_release);
    });
  } catch (const std::system_error&) {
    return nullptr;  // the system refused a new thread
  }
  return thread;
}

ThreadStarter& DefaultThreadStarter() {
  static ThreadStarter starter;
  return starter;
}

}  // namespace vorn::platform
