#pragma once
// One box per episode: a caller that can meet the same failure many times in a row (a flood
// of unknown frames, a receive queue that stays full) shows each text once, until it ends the
// episode. Used by one thread at a time.

#include <string>
#include <vector>

namespace vorn::platform {

class BoxEpisode {
 public:
  // AfxMessageBox(text), unless text has had its box in this episode.
  void Show(const std::string& text);
  // From here on each text shows its box again.
  void End() { m_Shown.clear(); }

 private:
  std::vector<std::string> m_Shown;
};

}  // namespace vorn::platform
