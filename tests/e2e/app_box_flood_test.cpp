// Floods through the real windows, boxes dismissed as soon as they show: line noise that
// overflows the receive queue, and a batch of unknown frames during a download, each give one
// box for the episode instead of one per chunk or per frame. The counts are printed.
#include <poll.h>
#include <unistd.h>

#include <QtTest>
#include <atomic>
#include <thread>

#include "app/object_names.h"
#include "app/vorn_dlg.h"
#include "platform/file_chooser.h"
#include "res/resource_ids.h"
#include "support/ui_support.h"

using namespace vorn;
using namespace std::chrono_literals;

namespace {

using Bytes = std::vector<std::uint8_t>;

struct OnlineOnCom1 {
  OnlineOnCom1() : line(1) {
    app::AfxSetMainWnd(&dlg);
    dlg.Create();
  }
  ~OnlineOnCom1() {
    dlg.DestroyWindow();
    app::AfxSetMainWnd(nullptr);
    platform::SetFileChooser(nullptr);
  }
  uitest::LinkedPty line;
  app::CVornDlg dlg;
};

// Writes all of bytes from the target's side; false when the line did not take them.
bool Send(int fd, const Bytes& bytes) {
  std::size_t sent = 0;
  auto deadline = std::chrono::steady_clock::now() + 30s;
  while (sent < bytes.size() && std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLOUT, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    ssize_t n = write(fd, bytes.data() + sent, bytes.size() - sent);
    if (n > 0) sent += static_cast<std::size_t>(n);
  }
  return sent == bytes.size();
}

// Reads count bytes on the target's side; fewer when they do not come in time.
Bytes Receive(int fd, std::size_t count) {
  Bytes got(count);
  std::size_t have = 0;
  auto deadline = std::chrono::steady_clock::now() + 20s;
  while (have < count && std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    ssize_t n = read(fd, got.data() + have, count - have);
    if (n > 0) have += static_cast<std::size_t>(n);
  }
  got.resize(have);
  return got;
}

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
    QVERIFY(Send(far, Bytes(20000, 0x55)));
    std::atomic<bool> sent{false}, done{false};
    std::thread noise([&] {
      sent = Send(far, Bytes(1024 * 1024 - 20000, 0x55));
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
      if (!Send(far, flood)) return;
      first = Receive(far, 7);  // all 300 handled, and the block served
      std::this_thread::sleep_for(300ms);
      // A later, separate episode.
      Bytes again = {0x02, 0x07, 0x03};
      again.insert(again.end(), block.begin(), block.end());
      if (!Send(far, again)) return;
      second = Receive(far, 7);
      ended = Send(far, {0x02, 0x0A, 0x03}) && (std::this_thread::sleep_for(100ms), true) &&
              Send(far, {0x00});  // the next byte after the end closes the dialog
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
