// The message loop's two ways of delivery and the rule that decides when its thread spins.
#include "platform/message_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/message_box.h"
#include "platform/ui_thread.h"

namespace vorn::platform {
namespace {

using namespace std::chrono_literals;
using TimePoint = SpinForecast::TimePoint;

constexpr UINT kRequest = WM_USER + 1;
constexpr UINT kProgress = WM_USER + 2;
constexpr auto kHang = std::chrono::seconds(20);  // a bound on hangs, not a measure

// --- when to spin -------------------------------------------------------------------------

struct ForecastCase {
  std::string name;
  std::vector<std::chrono::microseconds> posts;  // when messages came
  std::chrono::microseconds blockAt;             // when the thread is about to block
  std::chrono::microseconds spinsUntil;          // 0: it does not spin
};

class Forecast : public testing::TestWithParam<ForecastCase> {};

TEST_P(Forecast, SpinsOnlyWhileTheNextMessageIsDue) {
  const ForecastCase& c = GetParam();
  SpinForecast forecast;
  const TimePoint start{std::chrono::seconds(100)};
  for (auto post : c.posts) forecast.NotePost(start + post);
  const TimePoint now = start + c.blockAt;
  const TimePoint expected = c.spinsUntil.count() != 0 ? start + c.spinsUntil : now;
  EXPECT_EQ(forecast.SpinEnd(now) - start, expected - start);
}

// A pty answers in some tens of microseconds, and a block of 64 KiB crosses it in about
// half a millisecond; a line at 921600 bit/s behind an adapter's 1 ms latency timer brings
// a request every 2 to 3 ms.
INSTANTIATE_TEST_SUITE_P(
    Lines, Forecast,
    testing::Values(ForecastCase{"NothingPosted", {}, 0us, 0us},
                    ForecastCase{"FirstMessage", {0us}, 20us, 0us},
                    ForecastCase{"Pty", {0us, 60us, 120us}, 140us, 370us},
                    ForecastCase{"BigBlocksOnAPty", {0us, 420us, 840us}, 900us, 1680us},
                    ForecastCase{"AtTheLongestGap", {0us, 1000us}, 1010us, 2000us},
                    ForecastCase{"JustPastTheLongestGap", {0us, 1001us}, 1010us, 0us},
                    ForecastCase{"PacedLine", {0us, 2500us, 5000us}, 5020us, 0us},
                    ForecastCase{"FlowStopped", {0us, 60us, 120us}, 500us, 0us},
                    ForecastCase{"SpedUpAgain", {0us, 3000us, 3060us}, 3080us, 3310us}),
    [](const testing::TestParamInfo<ForecastCase>& p) { return p.param.name; });

std::atomic<std::int64_t> g_fakeNowUs{1'000'000};

std::chrono::steady_clock::time_point FakeNow() {
  return std::chrono::steady_clock::time_point(std::chrono::microseconds(g_fakeNowUs.load()));
}

void PostFromAnotherThreadAt(WakeSpin& spin, std::int64_t us) {
  std::thread([&spin, us] {
    g_fakeNowUs = us;
    spin.NotePosted();
  }).join();
}

// The progress a loop posts itself after each reply must not keep it spinning between the
// requests of a slow line.
TEST(WakeSpinOwnPosts, MessagesTheThreadPostsItselfForetellNothing) {
  WakeSpin spin(&FakeNow);
  EXPECT_FALSE(spin.SpinForNextPost());  // this thread spins: it is the owner
  PostFromAnotherThreadAt(spin, 1'000'000);
  for (std::int64_t us = 1'000'020; us < 1'000'100; us += 20) {
    g_fakeNowUs = us;
    spin.NotePosted();  // its own, 20 us apart
  }
  EXPECT_FALSE(spin.WouldSpin());
  PostFromAnotherThreadAt(spin, 1'000'150);  // the next request, 150 us after the last
  g_fakeNowUs = 1'000'170;
  EXPECT_TRUE(spin.WouldSpin());
  PostFromAnotherThreadAt(spin, 1'003'000);  // and then the line slows down
  g_fakeNowUs = 1'003'020;
  EXPECT_FALSE(spin.WouldSpin());
}

// --- delivery -----------------------------------------------------------------------------

// Posts to a window of the loop until one is handled on the calling thread: the loop's
// thread waits, with nothing queued, and will take the next message at once too.
class IdleProbe {
 public:
  explicit IdleProbe(MessageLoop& loop)
      : window_(loop, [this](UINT, WPARAM, LPARAM) {
          std::lock_guard guard(lock_);
          on_ = std::this_thread::get_id();
        }) {}
  void Wait() {
    for (;;) {
      PostMessage(window_.Handle(), kRequest, 0, 0);
      {
        std::lock_guard guard(lock_);
        if (on_ == std::this_thread::get_id()) return;
      }
      std::this_thread::sleep_for(1ms);
    }
  }

 private:
  std::mutex lock_;
  std::thread::id on_;  // where the last probe was handled
  LoopWindow window_;
};

// A request is answered on the watcher's thread, the progress it posts is handled before the
// watcher goes on, and the loop learns of the end without being woken for each message.
TEST(AtOnce, AnIdleLoopsMessagesAreHandledOnThePostingThreadInOrder) {
  MessageLoop loop(UiThreadClaim::kNone);
  loop.SetDelivery(Delivery::kAtOnceWhenIdle);
  IdleProbe probe(loop);
  std::vector<std::string> handled;
  LoopWindow progress(
      loop, [&](UINT, WPARAM w, LPARAM) { handled.push_back("progress " + std::to_string(w)); });
  bool done = false;
  std::vector<std::thread::id> handledOn;
  LoopWindow main(loop, [&](UINT, WPARAM w, LPARAM) {
    handledOn.push_back(std::this_thread::get_id());
    handled.push_back("request " + std::to_string(w));
    PostMessage(progress.Handle(), kProgress, w, 0);
    done = w == 3;
  });
  std::thread::id loopThread;
  bool ended = false;
  std::thread runner([&] {
    loopThread = std::this_thread::get_id();
    ended = loop.RunUntil([&] { return done; }, std::chrono::milliseconds(kHang));
  });
  std::thread::id watcherThread;
  std::thread watcher([&] {
    watcherThread = std::this_thread::get_id();
    probe.Wait();
    for (WPARAM w = 1; w <= 3; ++w) PostMessage(main.Handle(), kRequest, w, 0);
  });
  watcher.join();
  runner.join();
  EXPECT_TRUE(ended);
  EXPECT_EQ(handled, (std::vector<std::string>{"request 1", "progress 1", "request 2", "progress 2",
                                               "request 3", "progress 3"}));
  EXPECT_EQ(handledOn, std::vector<std::thread::id>(3, watcherThread));
  EXPECT_NE(watcherThread, loopThread);
}

// A loop that is busy, or not run at all, gets its messages queued as before.
TEST(AtOnceNotIdle, AMessageForALoopNotWaitingIsQueuedForItsThread) {
  MessageLoop loop(UiThreadClaim::kNone);
  loop.SetDelivery(Delivery::kAtOnceWhenIdle);
  std::thread::id handledOn;
  LoopWindow window(loop, [&](UINT, WPARAM, LPARAM) { handledOn = std::this_thread::get_id(); });
  std::thread([&] { PostMessage(window.Handle(), kRequest, 0, 0); }).join();
  EXPECT_EQ(handledOn, std::thread::id());
  loop.RunPending();
  EXPECT_EQ(handledOn, std::this_thread::get_id());
}

// Many posting threads and the loop's own: one handler at a time, none lost.
TEST(AtOnce, HandlingStaysOneAtATime) {
  MessageLoop loop(UiThreadClaim::kNone);
  loop.SetDelivery(Delivery::kAtOnceWhenIdle);
  int inside = 0, overlaps = 0, count = 0;  // plain on purpose: the loop keeps them exclusive
  LoopWindow window(loop, [&](UINT, WPARAM, LPARAM) {
    if (++inside > 1) ++overlaps;
    ++count;
    std::this_thread::yield();
    --inside;
  });
  std::atomic<int> finished{0};
  std::vector<std::thread> watchers;
  for (int t = 0; t < 4; ++t) {
    watchers.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) PostMessage(window.Handle(), kRequest, 0, 0);
      ++finished;
    });
  }
  // Short runs, so that the loop's thread keeps going between waiting and running.
  while (finished < 4) loop.RunUntil([] { return false; }, 1ms);
  for (auto& w : watchers) w.join();
  loop.RunPending();
  EXPECT_EQ(overlaps, 0);
  EXPECT_EQ(count, 8000);
}

// A box asked for while handling in the place of the user-interface thread is shown there and
// then: that thread waits for the handler and could not show it.
TEST(AtOnce, ABoxFromAHandlerRunningForTheUserInterfaceThreadDoesNotWaitForIt) {
  std::vector<std::string> shown;
  SetMessageBoxShower([&](const std::string& text) { shown.push_back(text); });
  MessageLoop loop;  // this thread is the user-interface thread
  loop.SetDelivery(Delivery::kAtOnceWhenIdle);
  IdleProbe probe(loop);
  bool done = false;
  LoopWindow window(loop, [&](UINT, WPARAM, LPARAM) {
    AfxMessageBox("Error");
    done = true;
  });
  std::thread watcher([&] {
    probe.Wait();
    PostMessage(window.Handle(), kRequest, 0, 0);
  });
  EXPECT_TRUE(loop.RunUntil([&] { return done; }, std::chrono::milliseconds(kHang)));
  watcher.join();
  SetMessageBoxShower(nullptr);
  EXPECT_EQ(shown, std::vector<std::string>{"Error"});
}

}  // namespace
}  // namespace vorn::platform
