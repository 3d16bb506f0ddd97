#include "app/progress_ctrl.h"

#include <QProgressBar>
#include <algorithm>

namespace vorn::app {

void CProgressCtrl::Attach(QProgressBar* bar) {
  m_pBar = bar;
  Show();
}

void CProgressCtrl::SetRange32(std::int32_t lower, std::int32_t upper) {
  m_Lower = lower;
  m_Upper = upper;
  m_Pos = std::clamp(m_Pos, m_Lower, std::max(m_Lower, m_Upper));
  Show();
}

void CProgressCtrl::SetPos(std::int32_t position) {
  m_Pos = std::clamp(position, m_Lower, std::max(m_Lower, m_Upper));
  Show();
}

void CProgressCtrl::Show() {
  if (!m_pBar) return;
  // Qt draws an empty range as a busy indicator; here it is an empty bar.
  if (m_Upper <= m_Lower) {
    m_pBar->setRange(0, 1);
    m_pBar->setValue(0);
    return;
  }
  m_pBar->setRange(m_Lower, m_Upper);
  m_pBar->setValue(m_Pos);
}

}  // namespace vorn::app
