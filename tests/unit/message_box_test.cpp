// The box seam: a text whose box is open is not queued again, and an episode shows each
// text once.
#include "runtime/message_box.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <utility>
#include <vector>

#include "os/os.h"

namespace vorn::platform {
namespace {

class BoxSeam : public testing::Test {
 protected:
  BoxSeam() {
    SetMessageBoxShower([this](const std::string& text) {
      shown_.push_back(text);
      if (whileOpen_) std::exchange(whileOpen_, nullptr)();
    });
  }
  ~BoxSeam() override { SetMessageBoxShower(nullptr); }

  std::vector<std::string> shown_;
  std::function<void()> whileOpen_;
};

TEST_F(BoxSeam, SameTextWhileItsBoxIsOpenIsNotQueuedAgain) {
  bool otherThreadReturned = false;
  whileOpen_ = [&] {
    AfxMessageBox("Error");  // as a nested loop could ask
    // From another thread too: it returns at once instead of waiting for a second box.
    auto other = std::async(std::launch::async, [] { AfxMessageBox("Error"); });
    otherThreadReturned = other.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    AfxMessageBox("Ooops");  // another text has its box
  };
  AfxMessageBox("Error");
  EXPECT_TRUE(otherThreadReturned);
  EXPECT_EQ(shown_, (std::vector<std::string>{"Error", "Ooops"}));
  AfxMessageBox("Error");  // closed: the next one shows again
  EXPECT_EQ(shown_.size(), 3u);
}

TEST_F(BoxSeam, EpisodeShowsEachTextOnceUntilItEnds) {
  BoxEpisode episode;
  for (int i = 0; i < 300; ++i) {
    episode.Show("Error");
    episode.Show("Incomplete written");
  }
  EXPECT_EQ(shown_, (std::vector<std::string>{"Error", "Incomplete written"}));
  episode.End();
  episode.Show("Error");
  EXPECT_EQ(shown_, (std::vector<std::string>{"Error", "Incomplete written", "Error"}));
  BoxEpisode other;  // episodes are independent
  other.Show("Error");
  EXPECT_EQ(shown_.size(), 4u);
}

// Several ports in one process: each names its source, the same text from two of them gives
// two boxes, and the shower sees whose box it shows. (A port's watcher keeps its opener's
// source: the serial port's tests show that.)
TEST(BoxSources, SameTextFromTwoSourcesGivesTwoBoxesEachWithItsSource) {
  int portA = 0, portB = 0;
  std::vector<std::pair<const void*, std::string>> shown;
  std::function<void()> whileOpen;
  SetMessageBoxShower([&](const std::string& text) {
    shown.emplace_back(MessageBoxSource::Current(), text);
    if (whileOpen) std::exchange(whileOpen, nullptr)();
  });
  whileOpen = [&] {
    auto other = std::async(std::launch::async, [&] {
      MessageBoxSource source(&portB);
      AfxMessageBox("Error");  // port A's box with this text is open
    });
    other.wait();
  };
  {
    MessageBoxSource source(&portA);
    AfxMessageBox("Error");
    AfxMessageBox("m_QueueRead FULL!");
  }
  EXPECT_EQ(MessageBoxSource::Current(), nullptr);  // given back when the scope ends
  SetMessageBoxShower(nullptr);
  using Shown = std::vector<std::pair<const void*, std::string>>;
  EXPECT_EQ(shown, (Shown{{&portA, "Error"}, {&portB, "Error"}, {&portA, "m_QueueRead FULL!"}}));
}

}  // namespace
}  // namespace vorn::platform
