// Floods through the real windows, boxes dismissed as soon as they show: line noise that
// overflows the receive queue, and a batch of unknown frames during a download, each give one
// box for the episode instead of one per chunk or per frame. The counts are printed.

#include <QtTest>
#include <algorithm>
#include <atomic>
#include <thread>

#include "app/object_names.h"
#include "app/vorn_dlg.h"
#include "res/resource_ids.h"
#include "runtime/file_chooser.h"
#include "support/online_window.h"
#include "support/target_io.h"
#include "support/ui_support.h"

using namespace vorn;
using uitest::OnlineOnCom1;
using uitest::ReceiveAtTarget;
using uitest::SendFromTarget;
using namespace std::chrono_literals;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes BlockRequest(std::uint8_t length) {
  return {0x02, 0x02, length, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03};
}

std::size_t Count(const std::vector<std::string>& texts, const std::string& text) {
  return static_cast<std::size_t>(std::count(texts.begin(), texts.end(), text));
}

}  // namespace

class AppBoxFloodTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { uitest::InitTestApplication(); }
  void cleanup() { uitest::CancelLookouts(); }

  void lineNoiseOverflowingTheQueueGivesOneBoxAnEpisode() {
    uitest::WorkDir dir;
    OnlineOnCom1 main;
    QVERIFY(main.line.ok);
    QCOMPARE(main.dlg.m_Connected, 1);
    uitest::BoxDismisser boxes;
    const int far = main.line.pty.Far();
    // Nobody drains while this thread writes, so a chunk of these finds the queue full.
    QVERIFY(SendFromTarget(far, Bytes(20000, 0x55)));
    std::atomic<bool> sent{false}, done{false};
    std::thread noise([&] {
      sent = SendFromTarget(far, Bytes(1024 * 1024 - 20000, 0x55));
      done = true;
    });
    QVERIFY(uitest::WaitFor([&] { return done.load(); }, 60s));
    noise.join();
    QVERIFY(sent);
    QVERIFY(uitest::WaitFor([&] { return main.dlg.m_Port.m_QueueRead.GetCount() == 0; }));
    uitest::WaitFor([] { return false; }, 200ms);  // a last box, if one is on its way
    const std::size_t full = Count(boxes.Texts(), "m_QueueRead FULL!");
    qInfo("1 MiB of line noise: %zu \"m_QueueRead FULL!\" boxes (of %zu boxes)", full,
          boxes.Texts().size());
    QVERIFY(full >= 1);
    // The flood is one overflow and gives one box (one per lost chunk gave 250); only a pause
    // of a second in the writer, on a very busy machine, could make it two.
    QVERIFY2(full <= 10, std::to_string(full).c_str());
  }

  void unknownFramesDuringADownloadGiveOneBoxAnEpisode() {
    uitest::WorkDir dir;
    OnlineOnCom1 main;
    QVERIFY(main.line.ok);
    uitest::BoxDismisser boxes;
    const Bytes file = uitest::MakeFileBytes(100, 5);
    std::string path = uitest::WriteFile("file.bin", file);
    platform::SetFileChooser([path](const platform::OpenFileRequest&) { return path; });
    std::atomic<bool> open{false};
    uitest::WhenModal(app::DialogObjectName(res::IDD_DOWNLOAD), [&](QWidget*) { open = true; });

    const int far = main.line.pty.Far();
    Bytes first, second;
    bool ended = false;
    std::atomic<bool> targetDone{false};
    std::thread target([&] {
      struct Done {
        std::atomic<bool>& flag;
        ~Done() { flag = true; }
      } done{targetDone};
      while (!open) std::this_thread::sleep_for(5ms);
      // 300 unknown frames in one write, and a block request behind them.
      Bytes flood;
      for (int i = 0; i < 300; ++i) flood.insert(flood.end(), {0x02, 0x07, 0x03});
      Bytes block = BlockRequest(4);
      flood.insert(flood.end(), block.begin(), block.end());
      if (!SendFromTarget(far, flood)) return;
      first = ReceiveAtTarget(far, 7);  // all 300 handled, and the block served
      std::this_thread::sleep_for(300ms);
      // A later, separate episode.
      // Sized at once: GCC 12 at -O3 sees a bounds fault in growing a 3-byte vector that
      // is not there (-Warray-bounds).
      Bytes again(3 + block.size());
      again[0] = 0x02;
      again[1] = 0x07;
      again[2] = 0x03;
      std::copy(block.begin(), block.end(), again.begin() + 3);
      if (!SendFromTarget(far, again)) return;
      second = ReceiveAtTarget(far, 7);
      ended = SendFromTarget(far, {0x02, 0x0A, 0x03}) &&
              (std::this_thread::sleep_for(100ms), true) &&
              SendFromTarget(far, {0x00});  // the next byte after the end closes the dialog
    });
    // A target that failed would leave the dialog open: close it then, and fail below.
    uitest::WhenReady(
        [&] {
          return targetDone && !ended && QApplication::activeModalWidget() &&
                 QApplication::activeModalWidget()->objectName() ==
                     app::DialogObjectName(res::IDD_DOWNLOAD);
        },
        [] { QApplication::activeModalWidget()->close(); });
    main.dlg.OnDownload();
    target.join();
    QVERIFY(ended);
    Bytes reply = {0x02, 0x02};
    reply.insert(reply.end(), file.begin(), file.begin() + 4);
    reply.push_back(0x03);
    QVERIFY(first == reply);  // the block behind the boxes was served
    QVERIFY(second == reply);
    const std::size_t errors = Count(boxes.Texts(), "Error");
    qInfo("300 unknown frames in one batch, then one more later: %zu \"Error\" boxes", errors);
    QCOMPARE(errors, std::size_t{2});
  }
};

QTEST_MAIN(AppBoxFloodTest)
#include "app_box_flood_test.moc"
