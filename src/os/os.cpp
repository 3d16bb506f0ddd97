
/*
 * Starts worker threads that report their end through a shared flag, lets the socket start-up be
 * replaced, and parses decimal text without locale or undefined overflow.
 */
#include "os/os.h"

#include <system_error>

namespace vorn::platform {

Thread::~Thread() {
  Join();
}

void Thread::Join() {
  if (worker_.joinable()) worker_.join();
}

std::unique_ptr<Thread> ThreadStarter::Start(std::function<void()> body) {
  auto thread = std::make_unique<Thread>();
  // The worker holds its own share of the flag, so it never touches the Thread object.
  auto finished = thread->finished_;
  try {
    thread->worker_ = std::thread([body = std::move(body), finished] {
      body();
      // Pairs with the acquire load in Finished, so whoever sees true also sees what body wrote.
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

namespace {

std::function<bool()> g_startup;

}  // namespace

bool AfxSocketInit() {
  return g_startup ? g_startup() : StartSystemSockets();
}

void SetSocketStartup(std::function<bool()> startup) {
  g_startup = std::move(startup);
}

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

std::int32_t DecimalPrefix(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::uint32_t value = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    value = value * 10u + static_cast<std::uint32_t>(text[i] - '0');
  }
  // Unsigned negation wraps too: "-4294967297" leaves 1 in value, then gives -1.
  if (negative) value = 0u - value;
  return static_cast<std::int32_t>(value);
}

}  // namespace vorn::platform
