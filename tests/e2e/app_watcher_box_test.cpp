// The watcher's "m_QueueRead FULL!" box while the user disconnects: Close waits for the
// watcher and serves the box meanwhile, so neither waits for the other for ever.

#include <QPushButton>
#include <QtTest>
#include <thread>

#include "app/qt/dialog_host_qt.h"
#include "app/vorn_dlg.h"
#include "res/resource_ids.h"
#include "support/online_window.h"
#include "support/target_io.h"
#include "support/ui_support.h"
#include "support/watchdog.h"

using namespace vorn;
using namespace std::chrono_literals;

class AppWatcherBoxTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { uitest::InitTestApplication(); }

  void disconnectWhileTheWatcherShowsItsBox() {
    uitest::WorkDir dir;
    uitest::OnlineOnCom1 main;
    QVERIFY(main.line.ok);
    app::CVornDlg& dlg = main.dlg;
    QCOMPARE(dlg.m_Connected, 1);
    uitest::BoxDismisser boxes;  // real boxes, dismissed as soon as they show

    {
      uitest::Watchdog watchdog(60s, "deadlock: the user-interface thread is stuck");
      // The queue holds 15999 bytes and nobody drains it while this thread is busy, so a
      // chunk of the 20000 finds no room and the watcher asks for its box and waits.
      QVERIFY(uitest::SendFromTarget(main.Far(), std::vector<std::uint8_t>(20000, 0x55), 10s));
      std::this_thread::sleep_for(500ms);
      qobject_cast<QPushButton*>(app::QtControl(dlg, res::IDC_INITIATE_PORT))->click();
    }
    QCOMPARE(dlg.m_Connected, 0);
    QVERIFY(!dlg.m_Port.IsOpen());
    QVERIFY(!boxes.Texts().empty());
    QCOMPARE(boxes.Texts().front(), std::string("m_QueueRead FULL!"));
  }
};

QTEST_MAIN(AppWatcherBoxTest)
#include "app_watcher_box_test.moc"
