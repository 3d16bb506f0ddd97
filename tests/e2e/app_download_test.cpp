// Whole downloads through the real windows: the target probes, pulls the file in blocks,
// ends, sends one more byte, and the Download dialog closes by itself.
#include <QPushButton>
#include <QtTest>
#include <atomic>
#include <thread>

#include "app/object_names.h"
#include "app/qt/dialog_host_qt.h"
#include "app/vorn_dlg.h"
#include "res/resource_ids.h"
#include "runtime/file_chooser.h"
#include "sim/target_download.h"
#include "support/download_guard.h"
#include "support/online_window.h"
#include "support/ui_support.h"

using namespace vorn;
using uitest::OnlineOnCom1;
using namespace std::chrono_literals;

namespace {

// Runs the Download command for path while the target pulls the file on its own thread.
sim::TargetDownloadResult Download(OnlineOnCom1& main, const std::string& path,
                                   const std::vector<std::uint8_t>& bytes, bool& guardFired) {
  // The chooser stays installed after this function returns, so the lambda keeps its own copy of
  // path.
  platform::SetFileChooser([path](const platform::OpenFileRequest&) { return path; });
  sim::TargetDownloadOptions options;
  options.size = static_cast<std::uint32_t>(bytes.size());
  // The target's thread starts before the button is clicked, so its first probes can come before
  // there is a download to answer them.
  options.probeUntilAnswered = true;
  options.checkExpected = true;
  options.expected = bytes;
  sim::TargetDownloadResult result;
  sim::Target target(main.line.pty.Far());
  std::thread targetThread([&] { result = sim::RunTargetDownload(target, options); });
  // Set up before the click, because click() returns only once the dialog has closed; a dialog
  // left open would otherwise hold the test here.
  uitest::DownloadGuard guard;
  qobject_cast<QPushButton*>(app::QtControl(main.dlg, res::IDC_DOWNLOAD))->click();
  // The thread writes result through a reference, so it may be read only after the join.
  targetThread.join();
  guardFired = guard.fired;
  return result;
}

}  // namespace

class AppDownloadTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { uitest::InitTestApplication(); }
  // Qt Test runs this after each test function, even a failed one, so no lookout outlives the
  // locals its lambdas refer to.
  void cleanup() { uitest::CancelLookouts(); }

  // Both files go through one window and one open port, so anything the first download left behind
  // would show in the second.
  void twoWholeDownloadsInARow() {
    uitest::WorkDir dir;
    uitest::BoxRecorder boxes;
    OnlineOnCom1 main;
    QVERIFY(main.line.ok);
    QCOMPARE(main.dlg.m_Connected, 1);

    struct File {
      const char* name;
      std::size_t size;
    };
    // The second name is not UTF-8 (a Latin-1 byte), as the chooser lists it: served the same.
    for (File f : {File{"first.bin", 300 * 1024 + 17}, File{"second-\xe9.bin", 200 * 1024}}) {
      auto bytes = uitest::MakeFileBytes(f.size, static_cast<std::uint32_t>(f.size));
      std::string path = uitest::WriteFile(f.name, bytes);
      bool guardFired = false;
      sim::TargetDownloadResult result = Download(main, path, bytes, guardFired);
      QVERIFY2(result.ok, result.error.c_str());
      qInfo("%s: %zu bytes in %llu blocks, %.0f bytes/s, turnaround p50 %.2f ms, max %.2f ms",
            f.name, f.size, static_cast<unsigned long long>(result.blocks), result.throughput,
            result.turnaroundP50 * 1e3, result.turnaroundMax * 1e3);
      QVERIFY2(!guardFired, "the Download dialog did not close by itself");
      QCOMPARE(result.bytes, static_cast<std::uint64_t>(f.size));
      QCOMPARE(result.mismatches, std::uint64_t{0});
      // Rounded up to whole blocks: 307217 bytes are 75 full blocks and 17 bytes more, so 76;
      // 204800 bytes are exactly 50.
      QCOMPARE(result.blocks, static_cast<std::uint64_t>((f.size + 4095) / 4096));
      const DownloadState& s = main.dlg.m_Download.m_State;
      QCOMPARE(s.m_Downloading, 0);
      QCOMPARE(s.m_BytesSent, 0u);
      QVERIFY(s.m_FileImage == nullptr);
    }
    QCOMPARE(boxes.Texts(), std::vector<std::string>{});
  }

  void cancelledDownloadDiscardsLaterBytes() {
    uitest::WorkDir dir;
    uitest::BoxRecorder boxes;
    OnlineOnCom1 main;
    QVERIFY(main.line.ok);
    auto bytes = uitest::MakeFileBytes(64 * 1024, 3);
    std::string path = uitest::WriteFile("file.bin", bytes);
    platform::SetFileChooser([path](const platform::OpenFileRequest&) { return path; });

    // The two threads take turns through this: the target sets 1, this thread 2, and the target 3
    // once its late request has ended.
    std::atomic<int> stage{0};  // 1: two blocks served; 2: the user has cancelled
    bool firstBlocksOk = false;
    Status later;  // the request after the cancel
    sim::Target target(main.line.pty.Far());
    std::thread targetThread([&] {
      std::vector<std::uint8_t> payload;
      bool probed = false;
      // At most 100 tries of 200 ms, about 20 s, before the target gives up.
      for (int i = 0; i < 100 && !probed; ++i) probed = target.Probe(200ms).Ok();
      firstBlocksOk = probed && target.ReadBlock(0, 4096, payload, 5s) &&
                      std::equal(payload.begin(), payload.end(), bytes.begin()) &&
                      target.ReadBlock(4096, 4096, payload, 5s);
      // Set even when a block failed, so the dialog is still closed and the failure shows in
      // firstBlocksOk instead of as a hang.
      stage = 1;
      while (stage != 2) std::this_thread::sleep_for(5ms);
      later = target.ReadBlock(8192, 4096, payload, 1s);
      stage = 3;
    });
    // Registered before OnDownload, which blocks in the modal dialog; the close happens while that
    // call is still running.
    uitest::WhenReady([&] { return stage == 1; },
                      [] { QApplication::activeModalWidget()->close(); });
    main.dlg.OnDownload();
    // Set only after OnDownload has returned, so the third block request is sure to arrive with no
    // download running.
    stage = 2;
    QVERIFY(uitest::WaitFor([&] { return stage == 3; }, 20s));
    targetThread.join();
    QVERIFY(firstBlocksOk);
    QVERIFY(!later.Ok());
    // Silence is the expected outcome: a reply of another kind would also make later fail, but not
    // with a timeout.
    QCOMPARE(later.What(), Failure::kTimeout);
    // The request reached the host and was drained and dropped.
    QVERIFY(uitest::WaitFor([&] { return main.dlg.m_Port.m_QueueRead.GetCount() == 0; }));
    QCOMPARE(main.dlg.m_Download.m_State.m_Downloading, 0);
    QCOMPARE(boxes.Texts(), std::vector<std::string>{});
  }
};

QTEST_MAIN(AppDownloadTest)
#include "app_download_test.moc"
