#include "platform/thread.h"

#include <system_error>

#include "platform/message_box.h"
#include "platform/ui_thread.h"

namespace vorn::platform {

Thread::~Thread() {
  Join();
}

void Thread::Join() {
  if (!worker_.joinable()) return;
  if (OnUiThread()) WaitServingUi([this] { return Finished(); });
  worker_.join();
}

std::unique_ptr<Thread> ThreadStarter::Start(std::function<void()> body) {
  auto thread = std::make_unique<Thread>();
  auto finished = thread->finished_;
  const void* source = MessageBoxSource::Current();  // a port's watcher speaks for its port
  try {
    thread->worker_ = std::thread([body = std::move(body), finished, source] {
      MessageBoxSource boxes(source);
      body();
      finished->store(true, std::memory_order_release);
      NotifyUiWaiters();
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
