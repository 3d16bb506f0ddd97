#include "platform/box_episode.h"

#include <algorithm>

#include "platform/message_box.h"

namespace vorn::platform {

void BoxEpisode::Show(const std::string& text) {
  if (std::find(m_Shown.begin(), m_Shown.end(), text) != m_Shown.end()) return;
  m_Shown.push_back(text);  // before the box: what comes while it is open is this episode
  AfxMessageBox(text);
}

}  // namespace vorn::platform
