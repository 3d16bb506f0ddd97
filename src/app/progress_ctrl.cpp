/*
 * Keeps a position inside its range and passes both to the bound host after each change; unbound,
 * it just remembers them.
 */
#include "app/progress_ctrl.h"

#include <algorithm>

#include "app/dialog_host.h"

namespace vorn::app {

void CProgressCtrl::Attach(DialogHost* host, int id) {
  m_pHost = host;
  m_nID = id;
  Show();
}

void CProgressCtrl::SetRange32(std::int32_t lower, std::int32_t upper) {
  m_Lower = lower;
  m_Upper = upper;
  // std::clamp needs ordered bounds: a range of 10 to 5 is clamped as 10 to 10.
  m_Pos = std::clamp(m_Pos, m_Lower, std::max(m_Lower, m_Upper));
  Show();
}

void CProgressCtrl::SetPos(std::int32_t position) {
  m_Pos = std::clamp(position, m_Lower, std::max(m_Lower, m_Upper));
  Show();
}

void CProgressCtrl::Show() {
  if (m_pHost) m_pHost->SetProgress(m_nID, m_Lower, m_Upper, m_Pos);
}

}  // namespace vorn::app
