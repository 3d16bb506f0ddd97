// The Download dialog's redraws: at most 5 a second, and the last value always shown.
#include <QTest>

#include "app/download_dlg.h"

namespace vorn {

class RedrawThrottleTest : public QObject {
  Q_OBJECT

 private slots:
  void firstRequestDrawsAtOnce() {
    int draws = 0;
    app::RedrawThrottle throttle([&] { ++draws; });
    throttle.Request();
    QCOMPARE(draws, 1);
  }

  void burstFoldsIntoOneLaterDraw() {
    int draws = 0;
    app::RedrawThrottle throttle([&] { ++draws; });
    throttle.Request();
    for (int i = 0; i < 1000; ++i) throttle.Request();
    QCOMPARE(draws, 1);
    QTRY_COMPARE(draws, 2);  // the burst's last value is drawn at the end of the frame
    QTest::qWait(420);
    QCOMPARE(draws, 2);
  }

  void cancelledDrawNeverComes() {
    int draws = 0;
    app::RedrawThrottle throttle([&] { ++draws; });
    throttle.Request();
    throttle.Request();
    throttle.Cancel();
    QTest::qWait(420);
    QCOMPARE(draws, 1);
  }
};

}  // namespace vorn

QTEST_MAIN(vorn::RedrawThrottleTest)
#include "redraw_throttle_test.moc"
