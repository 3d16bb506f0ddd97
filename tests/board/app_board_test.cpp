// The application's real main window against the emulated boards: Download pressed, the
// image chosen through the file-chooser seam, the LM3S6965 loading, checking and running it,
// the microbit's bootloader writing it to flash and starting it; and QEMU killed in the
// middle of a download, which the window reports as a lost line.
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "app/qt/dialog_host_qt.h"
#include "app/vorn_dlg.h"
#include "qemu_board.h"
#include "res/resource_ids.h"
#include "runtime/file_chooser.h"
#include "support/download_guard.h"
#include "support/ui_support.h"

using namespace vorn;
using namespace std::chrono_literals;
using Texts = std::vector<std::string>;

namespace {

QPushButton* Button(app::CVornDlg& dlg, int id) {
  return qobject_cast<QPushButton*>(app::QtControl(dlg, id));
}

QString StatusText(app::CVornDlg& dlg) {
  return qobject_cast<QLineEdit*>(app::QtControl(dlg, res::IDC_STATUS))->text();
}

// The board's pty linked as ./COM1 before the window is made, so that it starts Online.
struct BoardWindow {
  explicit BoardWindow(const uitest::WorkDir& dir, int block) {
    boardtest::QemuRun run;
    run.args = {"block=" + std::to_string(block)};
    Begin(dir, run);
  }
  BoardWindow(const uitest::WorkDir& dir, const boardtest::QemuRun& run) { Begin(dir, run); }
  void Begin(const uitest::WorkDir& dir, const boardtest::QemuRun& run) {
    started = board.Start(dir.Path().toStdString(), "qemu", run, error);
    if (!started) return;
    board.LinkAs("COM1");
    app::AfxSetMainWnd(&dlg);
    dlg.Create();
    // A board stopped at its start runs once the window holds the line.
    if (run.paused && !board.Continue()) error = "QEMU's monitor did not answer";
  }
  ~BoardWindow() {
    if (started) {
      dlg.DestroyWindow();
      app::AfxSetMainWnd(nullptr);
    }
    platform::SetFileChooser(nullptr);
  }
  // Presses Download with path chosen; true when the Download dialog ended by itself.
  bool Download(const std::string& path) {
    platform::SetFileChooser([path](const platform::OpenFileRequest&) { return path; });
    uitest::DownloadGuard guard;
    Button(dlg, res::IDC_DOWNLOAD)->click();
    return !guard.fired;
  }

  boardtest::QemuBoard board;
  app::CVornDlg dlg;
  bool started = false;
  std::string error;
};

}  // namespace

class AppBoardTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { uitest::InitTestApplication(); }
  void cleanup() { uitest::CancelLookouts(); }

  void downloadRunsTheImage_data() {
    QTest::addColumn<int>("block");
    for (int block : {64, 1024, 4096}) QTest::newRow(std::to_string(block).c_str()) << block;
  }

  void downloadRunsTheImage() {
    QFETCH(int, block);
    uitest::WorkDir dir;
    uitest::BoxRecorder boxes;
    BoardWindow main(dir, block);
    QVERIFY2(main.started, main.error.c_str());
    QCOMPARE(main.dlg.m_Connected, 1);
    const auto image = boardtest::ReadBytes(VORN_BOARD_IMAGE);
    QVERIFY(main.Download(VORN_BOARD_IMAGE));
    QCOMPARE(main.board.Wait(60s), 0);
    QCOMPARE(main.board.ImageLine(), boardtest::ExpectedImageLine(image));
    QCOMPARE(main.dlg.m_Download.m_State.m_Downloading, 0);
    // The board's run is over and QEMU gone with its pty, right after its end request: the
    // window goes Offline, and no box makes the load look failed.
    QVERIFY(uitest::WaitFor([&] { return StatusText(main.dlg) == QStringLiteral("Offline"); }));
    uitest::WaitFor([] { return false; }, 300ms);  // time for a box, if one came
    QCOMPARE(boxes.Texts(), Texts{});
  }

  // The bootloader reads the file twice (a check, then the write), so the window counts
  // twice its size, and the board's run ends with the application's own exit.
  void downloadIntoFlashStartsTheApplication() {
    uitest::WorkDir dir;
    uitest::BoxRecorder boxes;
    BoardWindow main(dir, boardtest::Microbit(1024));
    QVERIFY2(main.started && main.error.empty(), main.error.c_str());
    QCOMPARE(main.dlg.m_Connected, 1);
    const auto image = boardtest::ReadBytes(VORN_NRF51_APP);
    const bool ended = main.Download(VORN_NRF51_APP);
    QVERIFY2(ended, ("the Download dialog did not end\n" + main.board.Output()).c_str());
    QCOMPARE(main.board.Wait(60s), 0);
    QVERIFY2(main.board.LineStartingWith("vorn boot: loaded ") != "", main.board.Output().c_str());
    const std::string appLine = main.board.LineStartingWith("vorn board app: ");
    const std::string expected = boardtest::ExpectedImageLine(image).substr(18);
    QVERIFY2(appLine.rfind("vorn board app: " + expected + ", interrupts forwarded", 0) == 0,
             appLine.c_str());
    // QEMU's run ends moments after the download: Offline, and no box of a failure.
    QVERIFY(uitest::WaitFor([&] { return StatusText(main.dlg) == QStringLiteral("Offline"); }));
    uitest::WaitFor([] { return false; }, 300ms);  // time for a box, if one came
    QCOMPARE(boxes.Texts(), Texts{});
  }

  void qemuKilledMidDownload() {
    uitest::WorkDir dir;
    uitest::BoxRecorder boxes;
    BoardWindow main(dir, 64);
    QVERIFY2(main.started, main.error.c_str());
    QCOMPARE(main.dlg.m_Connected, 1);
    bool killedMidway = false;
    uitest::WhenReady([&] { return main.dlg.m_Download.m_State.m_BytesSent > 0; },
                      [&] {
                        killedMidway = main.dlg.m_Download.m_State.m_Downloading == 1;
                        main.board.Kill();
                      });
    QVERIFY2(main.Download(VORN_BOARD_IMAGE), "the Download dialog did not end");
    QVERIFY(killedMidway);
    QVERIFY(uitest::WaitFor([&] { return !boxes.Texts().empty(); }));
    uitest::WaitFor([] { return false; }, 300ms);  // time for a second box, if one came
    // The lost line's box: its first line as always, the second says how far the download
    // got. A reply the kill cut short may have said so before it.
    const Texts texts = boxes.Texts();
    QVERIFY(!texts.empty());
    for (std::size_t i = 0; i + 1 < texts.size(); ++i) QCOMPARE(texts[i], "Incomplete written");
    QVERIFY2(texts.back().rfind("Lost the connection to COM1.\nThe download stopped at ", 0) == 0,
             texts.back().c_str());
    QCOMPARE(main.dlg.m_Connected, 0);
    QCOMPARE(StatusText(main.dlg), QStringLiteral("Offline"));
    QVERIFY(main.dlg.m_Download.m_State.m_FileImage == nullptr);
  }
};

QTEST_MAIN(AppBoardTest)
#include "app_board_test.moc"
