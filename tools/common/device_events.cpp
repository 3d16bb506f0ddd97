// The hub that shares one source of device events among many waiters.
#include "common/device_events.h"

#include <algorithm>
#include <system_error>

#include "os/tools_os.h"

namespace vorn::tools {

class DeviceEventHub::Listener final : public DeviceEvents {
 public:
  explicit Listener(DeviceEventHub& hub) : hub_(hub), seen_(hub.Join()) {}
  ~Listener() override { hub_.Leave(); }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  bool WaitForChange(std::chrono::milliseconds upTo) override { return hub_.WaitPast(seen_, upTo); }

 private:
  DeviceEventHub& hub_;
  std::uint64_t seen_;  // the hub's count of events at this listener's last word
};

DeviceEventHub::DeviceEventHub(Source source, std::chrono::milliseconds slice)
    : source_(std::move(source)), slice_(slice) {}

DeviceEventHub::~DeviceEventHub() {
  if (stop_) *stop_ = true;
  if (thread_.joinable()) thread_.join();
}

std::unique_ptr<DeviceEvents> DeviceEventHub::Listen() {
  return std::make_unique<Listener>(*this);
}

std::uint64_t DeviceEventHub::Join() {
  std::lock_guard lock(lock_);
  if (listeners_++ == 0) {
    // The last listener to leave took the thread before it: a fresh one, with its own stop.
    stop_ = std::make_shared<std::atomic<bool>>(false);
    try {
      thread_ = std::thread(&DeviceEventHub::Run, this, source_(), stop_);
    } catch (const std::system_error&) {
      // No thread: the waiters' slow check alone finds their devices.
    }
  }
  return events_;
}

void DeviceEventHub::Leave() {
  std::thread done;
  {
    std::lock_guard lock(lock_);
    if (--listeners_ > 0) return;
    *stop_ = true;
    done = std::move(thread_);
  }
  if (done.joinable()) done.join();
}

bool DeviceEventHub::WaitPast(std::uint64_t& seen, std::chrono::milliseconds upTo) {
  std::unique_lock lock(lock_);
  const bool heard = heard_.wait_for(lock, upTo, [&] { return events_ != seen; });
  seen = events_;
  return heard;
}

// The listening thread: every burst the source reports wakes every listener once.
void DeviceEventHub::Run(std::unique_ptr<DeviceEvents> source,
                         std::shared_ptr<std::atomic<bool>> stop) {
  while (!*stop) {
    bool heard = source->WaitForChange(slice_);
    std::lock_guard lock(lock_);
    for (const std::atomic<bool>* flag : wakers_) {
      if (!woken_ && *flag) heard = woken_ = true;
    }
    if (!heard) continue;
    ++events_;
    heard_.notify_all();
  }
}

void DeviceEventHub::WakeWhenSet(const std::atomic<bool>* flag) {
  std::lock_guard lock(lock_);
  for (const std::atomic<bool>* known : wakers_) {
    if (known == flag) return;
  }
  wakers_.push_back(flag);
}

DeviceEventHub& SystemDeviceEventHub() {
  // Never destroyed: ports may still listen while the program ends.
  static DeviceEventHub* const hub =
      new DeviceEventHub(&SystemDeviceEvents, std::chrono::milliseconds(100));
  return *hub;
}

bool DeviceWait::NextTry(const std::function<bool()>& stop) {
  using Clock = std::chrono::steady_clock;
  const auto due = Clock::now() + timing_.check;
  for (;;) {
    if (stop && stop()) return false;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now());
    if (left <= std::chrono::milliseconds::zero()) return true;
    if (events_.WaitForChange(std::min(left, timing_.slice))) return !(stop && stop());
  }
}

}  // namespace vorn::tools
