// The Download command: the file chooser, the image loaded whole, the Download dialog run
// and the state after it; the refusals of files that cannot be served.
#include <sys/stat.h>

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/object_names.h"
#include "app/qt/dialog_host_qt.h"
#include "app/vorn_dlg.h"
#include "download/file_image.h"
#include "res/resource_ids.h"
#include "runtime/file_chooser.h"
#include "support/ui_support.h"

using namespace vorn;
using Texts = std::vector<std::string>;

namespace {

// The chooser returns this path (none: the user cancelled) and records what it was asked.
struct PreparedChooser {
  explicit PreparedChooser(std::optional<std::string> path) {
    platform::SetFileChooser([this, path](const platform::OpenFileRequest& request) {
      ++calls;
      asked = request;
      return path;
    });
  }
  ~PreparedChooser() { platform::SetFileChooser(nullptr); }
  int calls = 0;
  platform::OpenFileRequest asked;
};

struct DuringRun {
  bool shown = false;
  QString text;
  std::int32_t downloading = 0;
  std::uint32_t size = 0;
  std::vector<std::uint8_t> image;
};

struct Offline {
  Offline() {
    uitest::LinkMissingDevice(1);
    app::AfxSetMainWnd(&dlg);
    dlg.Create();
  }
  ~Offline() {
    dlg.DestroyWindow();
    app::AfxSetMainWnd(nullptr);
  }
  app::CVornDlg dlg;
};

// Runs the Download command, looking at the Download dialog and cancelling it.
DuringRun RunDownload(app::CVornDlg& dlg) {
  DuringRun seen;
  uitest::WhenModal(app::DialogObjectName(res::IDD_DOWNLOAD), [&](QWidget* w) {
    const DownloadState& s = dlg.m_Download.m_State;
    seen.shown = true;
    seen.text = uitest::ControlOf<QLineEdit>(w, res::IDC_PROGRESS_TEXT)->text();
    seen.downloading = s.m_Downloading;
    seen.size = s.m_FileSize;
    seen.image.assign(s.m_FileImage.get(), s.m_FileImage.get() + s.m_FileSize);
    uitest::ControlOf<QPushButton>(w, res::IDCANCEL)->click();
  });
  qobject_cast<QPushButton*>(app::QtControl(dlg, res::IDC_DOWNLOAD))->click();
  return seen;
}

// Runs the Download command; true when it got as far as showing the Download dialog.
bool DownloadShowsItsDialog(app::CVornDlg& dlg) {
  // Shared with the look-out, which stays until the test's cleanup when no dialog comes.
  auto shown = std::make_shared<bool>(false);
  uitest::WhenModal(app::DialogObjectName(res::IDD_DOWNLOAD), [shown](QWidget* w) {
    *shown = true;
    w->close();
  });
  dlg.OnDownload();
  QCoreApplication::processEvents();
  return *shown;
}

}  // namespace

class CommandsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { uitest::InitTestApplication(); }
  void cleanup() { uitest::CancelLookouts(); }

  void downloadLoadsTheWholeFileAndReleasesIt_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("text");
    QTest::newRow("10000 bytes") << 10000 << "0/10000";
    QTest::newRow("empty file") << 0 << "0/0";
  }

  void downloadLoadsTheWholeFileAndReleasesIt() {
    QFETCH(int, size);
    QFETCH(QString, text);
    uitest::WorkDir dir;
    uitest::BoxRecorder boxes;
    Offline main;  // a download also starts while Offline
    auto bytes = uitest::MakeFileBytes(static_cast<std::size_t>(size), 7);
    PreparedChooser chooser(uitest::WriteFile("image.bin", bytes));
    DuringRun seen = RunDownload(main.dlg);
    QVERIFY(seen.shown);
    QCOMPARE(seen.text, text);
    QCOMPARE(seen.downloading, 1);
    QCOMPARE(seen.size, static_cast<std::uint32_t>(size));
    QVERIFY(seen.image == bytes);
    const DownloadState& s = main.dlg.m_Download.m_State;
    QCOMPARE(s.m_Downloading, 0);
    QCOMPARE(s.m_BytesSent, 0u);
    QVERIFY(s.m_FileImage == nullptr);
    QCOMPARE(boxes.Texts(),
             (Texts{"Failed initializing port.\ncannot open COM1 (./COM1 -> "
                    "/nonexistent/vorn-device): no such device"}));  // from start-up only
  }

  void chooserIsAskedForAllFiles() {
    uitest::WorkDir dir;
    uitest::BoxRecorder boxes;
    Offline main;
    PreparedChooser chooser(std::nullopt);
    main.dlg.OnDownload();
    QCOMPARE(chooser.calls, 1);
    QCOMPARE(chooser.asked.filters.size(), std::size_t{1});
    QCOMPARE(chooser.asked.filters[0].label, std::string("all files(*.*)"));
    QCOMPARE(chooser.asked.filters[0].patterns, std::vector<std::string>{"*.*"});
    QCOMPARE(main.dlg.m_Download.m_State.m_Downloading, 0);
  }

  // The chooser opens in the folder of the last file chosen in this run, else in the start
  // folder: the working folder, or the home folder that a start from the menu sets.
  void chooserStartsWhereTheLastFileWas() {
    uitest::WorkDir dir;
    uitest::BoxRecorder boxes;
    Offline main;
    platform::SetChooserStartFolder("");
    std::filesystem::create_directory("images");
    std::string image = uitest::WriteFile("images/a.bin", uitest::MakeFileBytes(10, 1));
    {
      PreparedChooser chooser(std::nullopt);
      main.dlg.OnDownload();
      QCOMPARE(chooser.asked.initialFolder, std::string());  // the working folder
    }
    {
      PreparedChooser chooser(image);
      RunDownload(main.dlg);
    }
    PreparedChooser chooser(std::nullopt);
    main.dlg.OnDownload();
    QCOMPARE(chooser.asked.initialFolder, std::filesystem::absolute("images").string());
    platform::SetChooserStartFolder("/home/someone");
    main.dlg.OnDownload();
    QCOMPARE(chooser.asked.initialFolder, std::string("/home/someone"));
    platform::SetChooserStartFolder("");
  }

  void nothingHappensWhenTheChooserIsCancelled() {
    uitest::WorkDir dir;
    uitest::BoxRecorder boxes;
    Offline main;
    PreparedChooser chooser(std::nullopt);
    QVERIFY(!DownloadShowsItsDialog(main.dlg));
    QCOMPARE(boxes.Texts().size(), std::size_t{1});  // only the start-up's message
    QCOMPARE(main.dlg.m_Download.m_State.m_Downloading, 0);
  }

  void fileThatCannotBeReadIsNamedWithTheReason_data() {
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QString>("reason");
    QTest::newRow("typed name of no file") << false << "No such file or directory";
    // Root reads files without read permission, so another reason stands in for it.
    QTest::newRow("a name under a plain file") << true << "Not a directory";
  }

  // Both used to do nothing, with no word.
  void fileThatCannotBeReadIsNamedWithTheReason() {
    QFETCH(bool, exists);
    QFETCH(QString, reason);
    uitest::WorkDir dir;
    uitest::BoxRecorder boxes;
    Offline main;
    std::string path = dir.File("nope.bin");
    if (exists) {
      std::ofstream(path) << "a file, not a folder";
      path += "/image.bin";
    }
    PreparedChooser chooser(path);
    QVERIFY(!DownloadShowsItsDialog(main.dlg));
    Texts texts = boxes.Texts();
    QCOMPARE(texts.size(), std::size_t{2});
    QCOMPARE(texts[1], "The file cannot be read (" + reason.toStdString() + "): " + path);
    QCOMPARE(main.dlg.m_Download.m_State.m_Downloading, 0);
    QVERIFY(main.dlg.m_Download.m_State.m_FileImage == nullptr);
  }

  void fileTooLargeIsRefusedWithAMessage() {
    uitest::WorkDir dir;
    uitest::BoxRecorder boxes;
    Offline main;
    std::string path = dir.File("huge.bin");
    { std::ofstream(path, std::ios::binary); }
    std::error_code error;
    std::filesystem::resize_file(path, (std::uintmax_t{1} << 31) + 5, error);  // sparse
    if (error) QSKIP("this file system cannot hold a sparse file past 2 GiB");
    PreparedChooser chooser(path);
    main.dlg.OnDownload();
    Texts texts = boxes.Texts();
    QCOMPARE(texts.size(), std::size_t{2});
    QCOMPARE(texts[1], "The file is too large to download (2147483647 bytes at most): " + path);
    QCOMPARE(main.dlg.m_Download.m_State.m_Downloading, 0);
    QVERIFY(main.dlg.m_Download.m_State.m_FileImage == nullptr);
  }

  void specialFileIsRefusedWithAMessage_data() {
    QTest::addColumn<bool>("pipe");
    QTest::addColumn<QString>("reason");
    QTest::newRow("named pipe with no writer") << true << "it is a named pipe";
    QTest::newRow("directory") << false << "it is a directory";
  }

  // Opening a named pipe with no writer used to freeze the window here.
  void specialFileIsRefusedWithAMessage() {
    QFETCH(bool, pipe);
    QFETCH(QString, reason);
    uitest::WorkDir dir;
    uitest::BoxRecorder boxes;
    Offline main;
    std::string path = dir.File("special");
    if (pipe) {
      QCOMPARE(mkfifo(path.c_str(), 0600), 0);
    } else {
      std::filesystem::create_directory(path);
    }
    PreparedChooser chooser(path);
    QVERIFY(!DownloadShowsItsDialog(main.dlg));
    Texts texts = boxes.Texts();
    QCOMPARE(texts.size(), std::size_t{2});
    QCOMPARE(texts[1],
             "Only a regular file can be downloaded, and " + reason.toStdString() + ": " + path);
    QCOMPARE(main.dlg.m_Download.m_State.m_Downloading, 0);
  }

  void twoDownloadsInARowServeTheirOwnFiles() {
    uitest::WorkDir dir;
    uitest::BoxRecorder boxes;
    Offline main;
    auto first = uitest::MakeFileBytes(3000, 1);
    auto second = uitest::MakeFileBytes(5000, 2);
    std::string firstPath = uitest::WriteFile("first.bin", first);
    std::string secondPath = uitest::WriteFile("second.bin", second);
    {
      PreparedChooser chooser(firstPath);
      QVERIFY(RunDownload(main.dlg).image == first);
    }
    PreparedChooser chooser(secondPath);
    DuringRun seen = RunDownload(main.dlg);
    QVERIFY(seen.image == second);
    QCOMPARE(seen.text, QStringLiteral("0/5000"));
  }
};

QTEST_MAIN(CommandsTest)
#include "commands_test.moc"
