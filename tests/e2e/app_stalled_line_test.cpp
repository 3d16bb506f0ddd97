// A target that asks for a block and stops reading: while the reply waits for the line the
// windows keep running; Cancel abandons the reply and answers nothing after it; without a
// Cancel, requests that came meanwhile are answered after the reply, in the order they came.
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <thread>

#include "app/object_names.h"
#include "app/qt/dialog_host_qt.h"
#include "app/vorn_dlg.h"
#include "download/frame_assembler.h"
#include "res/resource_ids.h"
#include "runtime/file_chooser.h"
#include "support/online_window.h"
#include "support/target_io.h"
#include "support/ui_support.h"
#include "support/watchdog.h"

using namespace vorn;
using uitest::OnlineOnCom1;
using uitest::Watchdog;
using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

namespace {

Bytes BlockRequest(std::uint32_t offset, std::uint16_t length) {
  Bytes frame(kBlockRequestSize);
  RequestFrame{length, offset}.ToBlockRequest(frame.data());
  return frame;
}

std::size_t WaitingAtTarget(int far) {
  int waiting = 0;
  ioctl(far, FIONREAD, &waiting);
  return static_cast<std::size_t>(waiting);
}

// What the line holds for the target, read until it has been quiet for a while.
Bytes ReadWhatIsWaiting(int far) {
  Bytes got;
  std::uint8_t buf[4096];
  for (pollfd p{far, POLLIN, 0}; poll(&p, 1, 200) > 0;) {
    ssize_t n = read(far, buf, sizeof buf);
    if (n <= 0) break;
    got.insert(got.end(), buf, buf + n);
  }
  return got;
}

Bytes BlockReply(const Bytes& file, std::size_t length) {
  Bytes reply(length + 3);
  reply[0] = 0x02;
  reply[1] = 0x02;
  std::copy_n(file.begin(), length, reply.begin() + 2);
  reply[length + 2] = 0x03;
  return reply;
}

// The Download command for a file of size bytes, with the chooser answered.
std::vector<std::uint8_t> PrepareDownload(std::size_t size) {
  auto bytes = uitest::MakeFileBytes(size, 11);
  std::string path = uitest::WriteFile("file.bin", bytes);
  platform::SetFileChooser([path](const platform::OpenFileRequest&) { return path; });
  return bytes;
}

}  // namespace

class AppStalledLineTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { uitest::InitTestApplication(); }
  void cleanup() { uitest::CancelLookouts(); }

  void cancelEndsADownloadWhoseReplyWaitsAndTimersRunMeanwhile() {
    uitest::WorkDir dir;
    uitest::BoxRecorder boxes;
    OnlineOnCom1 main;
    QVERIFY(main.line.ok);
    const Bytes file = PrepareDownload(128 * 1024);
    const DownloadState& state = main.dlg.m_Download.m_State;

    // As soon as the Download dialog is up, the target asks for a whole block, with a probe
    // behind it in the same batch, and stops reading: at 115200 bit/s the reply's write would
    // wait 13.4 s before its deadline.
    uitest::WhenModal(app::DialogObjectName(res::IDD_DOWNLOAD), [&](QWidget*) {
      Bytes batch = BlockRequest(0, 65535);
      batch.insert(batch.end(), {0x02, 0x01, 0x03});
      QVERIFY(uitest::SendFromTarget(main.Far(), batch));
    });
    // The reply fills the line and its write has not returned: no box, the download on.
    auto blocked = [&] {
      return WaitingAtTarget(main.Far()) >= 4095 && state.m_Downloading == 1 &&
             boxes.Texts().empty();
    };
    int ticksWhileBlocked = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
      ticksWhileBlocked += blocked() ? 1 : 0;
      // A probe in a later batch: it reaches the host before the Cancel.
      if (ticksWhileBlocked == 3) QVERIFY(uitest::SendFromTarget(main.Far(), {0x02, 0x01, 0x03}));
    });
    ticker.start(100);
    bool cancelled = false;
    uitest::WhenReady(
        [&] { return ticksWhileBlocked >= 6; },
        [&] {
          cancelled = true;
          uitest::ControlOf<QPushButton>(QApplication::activeModalWidget(), res::IDCANCEL)->click();
        });
    {
      Watchdog watchdog(60s, "the user-interface thread is stuck in a write");
      qobject_cast<QPushButton*>(app::QtControl(main.dlg, res::IDC_DOWNLOAD))->click();
    }
    ticker.stop();

    QVERIFY(ticksWhileBlocked >= 6);  // the 100 ms timer ran while the reply waited
    QVERIFY(cancelled);
    // Abandoned, not run into its deadline: that would have said "Incomplete written".
    QCOMPARE(boxes.Texts(), std::vector<std::string>{});
    QCOMPARE(state.m_Downloading, 0);
    QVERIFY(state.m_FileImage == nullptr);
    // The target gets a start of the reply and nothing after it: the rest is dropped, and
    // neither probe is answered.
    const Bytes late = ReadWhatIsWaiting(main.Far());
    const Bytes reply = BlockReply(file, 65535);
    QVERIFY(late.size() < reply.size());
    QVERIFY(std::equal(late.begin(), late.end(), reply.begin()));
    QCOMPARE(main.dlg.m_Connected, 1);
    QVERIFY(main.dlg.m_Port.IsOpen());
  }

  void requestsThatCameWhileAReplyWaitedAreAnsweredAfterItInOrder() {
    uitest::WorkDir dir;
    uitest::BoxRecorder boxes;
    OnlineOnCom1 main;
    QVERIFY(main.line.ok);
    const Bytes file = PrepareDownload(128 * 1024);
    const DownloadState& state = main.dlg.m_Download.m_State;

    std::atomic<bool> asked{false}, answered{false};
    Bytes got;
    std::thread target;
    uitest::WhenModal(app::DialogObjectName(res::IDD_DOWNLOAD), [&](QWidget*) {
      target = std::thread([&] {
        QVERIFY(uitest::SendFromTarget(main.Far(), BlockRequest(0, 65535)));
        while (WaitingAtTarget(main.Far()) < 4095) std::this_thread::sleep_for(5ms);
        QVERIFY(uitest::SendFromTarget(main.Far(),
                                       {0x02, 0x01, 0x03}));  // a probe, while the reply waits
        std::this_thread::sleep_for(300ms);  // its notification reaches the waiting host
        asked = true;
        got = uitest::ReceiveAtTarget(main.Far(), 65538 + 4);
        answered = true;
      });
    });
    uitest::WhenReady([&] { return answered && state.m_BytesSent == 65535; },
                      [] { QApplication::activeModalWidget()->close(); });
    {
      Watchdog watchdog(60s, "the user-interface thread is stuck in a write");
      qobject_cast<QPushButton*>(app::QtControl(main.dlg, res::IDC_DOWNLOAD))->click();
    }
    target.join();

    Bytes expected = BlockReply(file, 65535);
    expected.insert(expected.end(), {0x02, 0x01, 0x0A, 0x03});
    QVERIFY(got == expected);
    QCOMPARE(boxes.Texts(), std::vector<std::string>{});
  }
};

QTEST_MAIN(AppStalledLineTest)
#include "app_stalled_line_test.moc"
