// The rule that decides when the user-interface thread spins for the next message.
#include "app/qt/wake_spin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace vorn::app {
namespace {

using namespace std::chrono_literals;
using TimePoint = SpinForecast::TimePoint;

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

// The progress the user-interface thread posts itself after each reply must not keep it spinning
// between the requests of a slow line.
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

}  // namespace
}  // namespace vorn::app
