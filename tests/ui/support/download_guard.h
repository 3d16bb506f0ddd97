#pragma once
// A guard against a Download dialog that never closes: closes it after a generous time and
// says so in fired.

#include <QElapsedTimer>

namespace vorn::uitest {

struct DownloadGuard {
  DownloadGuard();
  ~DownloadGuard();
  QElapsedTimer clock;
  bool fired = false;
};

}  // namespace vorn::uitest
