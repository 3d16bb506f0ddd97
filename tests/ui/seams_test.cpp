// The Qt side of the platform seams: the message box, boxes asked for from other threads,
// the file chooser's filter, the socket start-up.
#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/object_names.h"
#include "app/qt/dialog_host_qt.h"
#include "app/qt/qt_host.h"
#include "app/vorn_app.h"
#include "app/vorn_dlg.h"
#include "os/os.h"
#include "res/resource_ids.h"
#include "runtime/file_chooser.h"
#include "runtime/message_box.h"
#include "support/ui_support.h"

using namespace vorn;

namespace {

struct BoxSeen {
  QString caption, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  qsizetype buttons = 0;
  QWidget* owner = nullptr;
  QString ownerName;
  bool onUiThread = false;
};

// Looks at the next message box and dismisses it with OK.
void WhenBox(BoxSeen& seen) {
  uitest::WhenReady(
      [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr; },
      [&seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        seen = {box->windowTitle(),
                box->text(),
                box->icon(),
                box->buttons().size(),
                box->parentWidget(),
                {},
                box->thread() == QCoreApplication::instance()->thread()};
        if (seen.owner) seen.ownerName = seen.owner->objectName();
        box->button(QMessageBox::Ok)->click();
      });
}

}  // namespace

class SeamsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { uitest::InitTestApplication(); }
  void cleanup() { uitest::CancelLookouts(); }

  void boxIsAWarningWithOneOkCaptionedVorn() {
    BoxSeen seen;
    WhenBox(seen);
    platform::AfxMessageBox("Failed initializing port.");
    QCOMPARE(seen.caption, QStringLiteral("vorn"));
    QCOMPARE(seen.text, QStringLiteral("Failed initializing port."));
    QCOMPARE(seen.icon, QMessageBox::Warning);
    QCOMPARE(seen.buttons, 1);
    QVERIFY(seen.owner == nullptr);  // no window yet
  }

  void boxIsOwnedByTheWindowInFront() {
    uitest::WorkDir dir;
    uitest::LinkMissingDevice(1);
    app::CVornDlg main;
    {
      uitest::BoxRecorder quiet;  // the start-up's own message
      app::AfxSetMainWnd(&main);
      main.Create();
    }
    BoxSeen seen;
    WhenBox(seen);
    platform::AfxMessageBox("one");
    QVERIFY(seen.owner == app::QtWindow(main));

    // With a modal dialog open, the box belongs to it.
    app::CDialog about(res::IDD_ABOUTBOX);
    BoxSeen nested;
    uitest::WhenModal(app::DialogObjectName(res::IDD_ABOUTBOX), [&](QWidget* w) {
      WhenBox(nested);
      platform::AfxMessageBox("two");
      w->close();
    });
    about.DoModal();
    QCOMPARE(nested.ownerName, app::DialogObjectName(res::IDD_ABOUTBOX));
    main.DestroyWindow();
    app::AfxSetMainWnd(nullptr);
  }

  void boxFromAnotherThreadShowsOnTheUiThreadWhileItWaits() {
    BoxSeen seen;
    WhenBox(seen);
    std::atomic<bool> returned{false};
    std::thread worker([&] {
      platform::AfxMessageBox("m_QueueRead FULL!");
      returned = true;
    });
    QVERIFY(uitest::WaitFor([&] { return returned.load(); }));
    worker.join();
    QCOMPARE(seen.text, QStringLiteral("m_QueueRead FULL!"));
    QVERIFY(seen.onUiThread);
  }

  void filterListParses() {
    auto filters = platform::ParseFilterList("all files(*.*)|*.*||");
    QCOMPARE(filters.size(), std::size_t{1});
    QCOMPARE(filters[0].label, std::string("all files(*.*)"));
    QCOMPARE(filters[0].patterns, std::vector<std::string>{"*.*"});
    auto two = platform::ParseFilterList("text|*.txt;*.log|all|*.*||");
    QCOMPARE(two.size(), std::size_t{2});
    QCOMPARE(two[0].patterns, (std::vector<std::string>{"*.txt", "*.log"}));
    QCOMPARE(platform::PlatformPattern("*.*"), std::string("*"));
    QCOMPARE(platform::PlatformPattern("*.bin"), std::string("*.bin"));
  }

  void chooserShowsAllFilesAlsoWithoutADot() {
    uitest::WorkDir dir;
    for (const char* name : {"README", "image.bin", "archive.tar.gz"}) std::ofstream{name};
    platform::OpenFileRequest request{"*", "*.*",
                                      platform::ParseFilterList("all files(*.*)|*.*||")};
    auto dialog = app::MakeOpenFileDialog(request, nullptr);
    dialog->setDirectory(dir.Path());
    auto* model = dialog->findChild<QFileSystemModel*>();
    QVERIFY(model);
    dialog->show();
    QStringList shown;
    QVERIFY(uitest::WaitFor([&] {
      shown.clear();
      QModelIndex root = model->index(dir.Path());
      for (int i = 0; i < model->rowCount(root); ++i) {
        QModelIndex item = model->index(i, 0, root);
        // Files a filter hides are left out, or greyed out when the model only disables them.
        if (model->flags(item) & Qt::ItemIsEnabled) shown << model->fileName(item);
      }
      return shown.size() == 3;
    }));
    shown.sort();
    QCOMPARE(shown, (QStringList{"README", "archive.tar.gz", "image.bin"}));
    auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    QVERIFY(types);
    QCOMPARE(types->count(), 1);
    QCOMPARE(types->itemText(0), QStringLiteral("all files(*.*)"));
  }

  // The template's initial name stands in the file-name field; the dialog opens in the
  // folder asked for, else in the working folder.
  void chooserOpensInItsFolderWithTheInitialName() {
    uitest::WorkDir dir;
    std::filesystem::create_directory("images");
    platform::OpenFileRequest request{"*", "*.*",
                                      platform::ParseFilterList("all files(*.*)|*.*||")};
    auto here = app::MakeOpenFileDialog(request, nullptr);
    QCOMPARE(QDir(here->directory()).canonicalPath(), QDir::current().canonicalPath());
    auto* name = here->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(name);
    QCOMPARE(name->text(), QStringLiteral("*.*"));
    request.initialFolder = std::filesystem::absolute("images").string();
    auto there = app::MakeOpenFileDialog(request, nullptr);
    QCOMPARE(QDir(there->directory()).canonicalPath(),
             QDir(QString::fromStdString(request.initialFolder)).canonicalPath());
  }

  void socketStartupSucceedsHereAndCanBeMadeToFail() {
    QVERIFY(app::AfxSocketInit());
    app::SetSocketStartup([] { return false; });
    QVERIFY(!app::AfxSocketInit());
    app::SetSocketStartup(nullptr);
    QVERIFY(app::AfxSocketInit());
  }
};

QTEST_MAIN(SeamsTest)
#include "seams_test.moc"
