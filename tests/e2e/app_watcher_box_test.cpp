// The watcher's "m_QueueRead FULL!" box while the user disconnects: Close waits for the
// watcher and serves the box meanwhile, so neither waits for the other for ever.
#include <poll.h>
#include <unistd.h>

#include <QPushButton>
#include <QtTest>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "app/dialog_host_qt.h"
#include "app/vorn_dlg.h"
#include "res/resource_ids.h"
#include "support/ui_support.h"

using namespace vorn;
using namespace std::chrono_literals;

namespace {

// Ends the process when the user-interface thread stays stuck, instead of hanging the run.
class Watchdog {
 public:
  explicit Watchdog(std::chrono::seconds limit)
      : thread_([this, limit] {
          auto deadline = std::chrono::steady_clock::now() + limit;
          while (!done_ && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(10ms);
          }
          if (!done_) {
            std::fprintf(stderr, "deadlock: the user-interface thread is stuck\n");
            std::_Exit(1);
          }
        }) {}
  ~Watchdog() {
    done_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// Writes all of bytes from the target's side without letting the user-interface thread run.
bool SendFromTarget(int fd, std::size_t count) {
  std::vector<std::uint8_t> bytes(count, 0x55);
  std::size_t sent = 0;
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (sent < count && std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLOUT, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    ssize_t n = write(fd, bytes.data() + sent, count - sent);
    if (n > 0) sent += static_cast<std::size_t>(n);
  }
  return sent == count;
}

}  // namespace

class AppWatcherBoxTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { uitest::InitTestApplication(); }

  void disconnectWhileTheWatcherShowsItsBox() {
    uitest::WorkDir dir;
    uitest::LinkedPty line(1);
    QVERIFY(line.ok);
    app::CVornDlg dlg;
    app::AfxSetMainWnd(&dlg);
    dlg.Create();
    QCOMPARE(dlg.m_Connected, 1);
    uitest::BoxDismisser boxes;  // real boxes, dismissed as soon as they show

    {
      Watchdog watchdog(60s);
      // The queue holds 15999 bytes and nobody drains it while this thread is busy, so a
      // chunk of the 20000 finds no room and the watcher asks for its box and waits.
      QVERIFY(SendFromTarget(line.pty.Far(), 20000));
      std::this_thread::sleep_for(500ms);
      qobject_cast<QPushButton*>(app::QtControl(dlg, res::IDC_INITIATE_PORT))->click();
    }
    QCOMPARE(dlg.m_Connected, 0);
    QVERIFY(!dlg.m_Port.IsOpen());
    QVERIFY(!boxes.Texts().empty());
    QCOMPARE(boxes.Texts().front(), std::string("m_QueueRead FULL!"));
    dlg.DestroyWindow();
    app::AfxSetMainWnd(nullptr);
  }
};

QTEST_MAIN(AppWatcherBoxTest)
#include "app_watcher_box_test.moc"
