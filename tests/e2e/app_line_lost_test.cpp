// The far side of the line hangs up in the middle of a download, as an unplugged adapter
// does: the Download dialog ends, the window goes Offline with the port closed and says
// once which port was lost; a new device at the same ./COM1 then connects and serves.
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <atomic>
#include <filesystem>
#include <memory>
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
using namespace std::chrono_literals;
using Texts = std::vector<std::string>;

namespace {

QString StatusText(app::CVornDlg& dlg) {
  return qobject_cast<QLineEdit*>(app::QtControl(dlg, res::IDC_STATUS))->text();
}

QPushButton* Button(app::CVornDlg& dlg, int id) {
  return qobject_cast<QPushButton*>(app::QtControl(dlg, id));
}

// Runs the Download command while body plays the target on its own thread.
template <class Body>
bool DownloadWith(app::CVornDlg& dlg, const std::string& path, Body body) {
  platform::SetFileChooser([path](const platform::OpenFileRequest&) { return path; });
  std::thread target(body);
  bool ended;
  {
    uitest::DownloadGuard guard;
    Button(dlg, res::IDC_DOWNLOAD)->click();
    ended = !guard.fired;
  }
  target.join();
  platform::SetFileChooser(nullptr);
  return ended;
}

// The target's side of a whole download over line: every block asked for and checked
// against bytes.
sim::TargetDownloadResult WholeDownload(uitest::LinkedPty& line,
                                        const std::vector<std::uint8_t>& bytes) {
  sim::Target target(line.pty.Far());
  sim::TargetDownloadOptions options;
  options.size = static_cast<std::uint32_t>(bytes.size());
  options.probeUntilAnswered = true;
  options.checkExpected = true;
  options.expected = bytes;
  return sim::RunTargetDownload(target, options);
}

}  // namespace

class AppLineLostTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { uitest::InitTestApplication(); }
  void cleanup() { uitest::CancelLookouts(); }

  void hangUpMidDownloadThenReplugAndDownloadAgain() {
    uitest::WorkDir dir;
    uitest::BoxRecorder boxes;
    auto line = std::make_unique<uitest::LinkedPty>(1);
    QVERIFY(line->ok);
    app::CVornDlg dlg;
    app::AfxSetMainWnd(&dlg);
    dlg.Create();
    QCOMPARE(dlg.m_Connected, 1);

    const auto bytes = uitest::MakeFileBytes(120000, 11);
    const std::string path = uitest::WriteFile("file.bin", bytes);
    bool servedSome = false;
    bool ended = DownloadWith(dlg, path, [&] {
      sim::Target target(line->pty.Far());
      bool probed = false;
      for (int i = 0; i < 100 && !probed; ++i) probed = target.Probe(200ms).Ok();
      std::vector<std::uint8_t> payload;
      servedSome = probed;
      for (std::uint32_t offset = 0; servedSome && offset < 45056; offset += 4096) {
        servedSome = target.ReadBlock(offset, 4096, payload, 5s) &&
                     std::equal(payload.begin(), payload.end(), bytes.begin() + offset);
      }
      line->pty.CloseFar();  // unplugged, with the file half served
    });
    QVERIFY(servedSome);
    QVERIFY2(ended, "the Download dialog did not end when the line was lost");
    QCOMPARE(dlg.m_Connected, 0);
    QCOMPARE(StatusText(dlg), QStringLiteral("Offline"));
    QCOMPARE(Button(dlg, res::IDC_INITIATE_PORT)->text(), QStringLiteral("Connect"));
    QVERIFY(!dlg.m_Port.IsOpen());
    QCOMPARE(dlg.m_Download.m_State.m_Downloading, 0);
    QVERIFY(dlg.m_Download.m_State.m_FileImage == nullptr);
    uitest::WaitFor([] { return false; }, 300ms);  // time for a second box, if one came
    const Texts lost = {
        "Lost the connection to COM1.\nThe download stopped at 45056 of 120000 bytes."};
    QCOMPARE(boxes.Texts(), lost);

    // The adapter comes back: a new device behind the same link.
    std::filesystem::remove("COM1");
    line = std::make_unique<uitest::LinkedPty>(1);
    QVERIFY(line->ok);
    Button(dlg, res::IDC_INITIATE_PORT)->click();
    QCOMPARE(dlg.m_Connected, 1);
    QCOMPARE(StatusText(dlg), QStringLiteral("Online"));

    sim::TargetDownloadResult result;
    ended = DownloadWith(dlg, path, [&] { result = WholeDownload(*line, bytes); });
    QVERIFY2(result.ok, result.error.c_str());
    QVERIFY2(ended, "the Download dialog did not close by itself");
    QCOMPARE(result.bytes, static_cast<std::uint64_t>(bytes.size()));
    QCOMPARE(result.mismatches, std::uint64_t{0});
    QCOMPARE(dlg.m_Connected, 1);
    QCOMPARE(boxes.Texts(), lost);

    dlg.DestroyWindow();
    app::AfxSetMainWnd(nullptr);
  }

  // A board that runs the image it loaded leaves the line moments after its end request:
  // the window goes Offline, and no box makes the load look failed.
  void hangUpRightAfterTheTargetEndedTheDownloadShowsNoBox() {
    uitest::WorkDir dir;
    uitest::BoxRecorder boxes;
    uitest::OnlineOnCom1 main;
    QVERIFY(main.line.ok);
    app::CVornDlg& dlg = main.dlg;
    QCOMPARE(dlg.m_Connected, 1);
    const auto bytes = uitest::MakeFileBytes(20000, 5);
    const std::string path = uitest::WriteFile("file.bin", bytes);
    sim::TargetDownloadResult result;
    const bool ended = DownloadWith(dlg, path, [&] {
      result = WholeDownload(main.line, bytes);
      main.line.pty.CloseFar();  // the board's run ends
    });
    QVERIFY2(result.ok, result.error.c_str());
    QVERIFY2(ended, "the Download dialog did not end when the line went");
    uitest::WaitFor([] { return false; }, 300ms);  // time for a box, if one came
    QCOMPARE(boxes.Texts(), Texts{});
    QCOMPARE(StatusText(dlg), QStringLiteral("Offline"));
    QVERIFY(!dlg.m_Port.IsOpen());
  }

  // With no download running, the loss still closes the port and says so once.
  void hangUpWhileIdle() {
    uitest::WorkDir dir;
    uitest::BoxRecorder boxes;
    uitest::OnlineOnCom1 main;
    QVERIFY(main.line.ok);
    app::CVornDlg& dlg = main.dlg;
    QCOMPARE(dlg.m_Connected, 1);
    main.line.pty.CloseFar();
    QVERIFY(uitest::WaitFor([&] { return !boxes.Texts().empty(); }));
    uitest::WaitFor([] { return false; }, 300ms);
    QCOMPARE(boxes.Texts(), (Texts{"Lost the connection to COM1."}));
    QCOMPARE(StatusText(dlg), QStringLiteral("Offline"));
    QVERIFY(!dlg.m_Port.IsOpen());
  }
};

QTEST_MAIN(AppLineLostTest)
#include "app_line_lost_test.moc"
