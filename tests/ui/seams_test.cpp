// The Qt side of the platform seams: the message box, boxes asked for from other threads,
// the file chooser's filter, the socket start-up.
#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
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

// Everything is copied while the box is still open, because WhenBox dismisses it at once. owner
// serves only for comparing addresses; ownerName is there for an owner that may be gone by the
// time the test checks it.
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
  // The look-out has to be set before the call that opens the box: that call blocks, and the
  // look-out's timer runs inside the box's own event loop. seen is held by reference, so it must
  // live until the box has been dismissed.
  uitest::WhenReady(
      [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr; },
      [&seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // The empty braces keep ownerName's place in the member order; the name is filled in
        // below, and only when the box has an owner.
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

platform::OpenFileRequest AllFiles() {
  return {"*", "*.*", platform::ParseFilterList("all files(*.*)|*.*||")};
}

// The names the chooser lists, in its order.
QStringList Listed(const app::OpenFileDialog& dialog) {
  QStringList names;
  auto* list = dialog.findChild<QTreeWidget*>(QStringLiteral("fileList"));
  for (int i = 0; list && i < list->topLevelItemCount(); ++i)
    names << list->topLevelItem(i)->text(0);
  return names;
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
    // Returns only when the look-out has clicked OK, so seen is complete on the next line.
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
      // The recorder's destructor puts the real box back at the end of this block, so the boxes
      // asked for below open as windows again.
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
    // This action runs inside about's modal loop and blocks there in turn while the second box is
    // up. Only then does it close the dialog, which lets DoModal return.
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
    // Set on this thread, not in the worker: a QTimer fires only in the thread it belongs to, and
    // that thread must run an event loop.
    WhenBox(seen);
    std::atomic<bool> returned{false};
    std::thread worker([&] {
      platform::AfxMessageBox("m_QueueRead FULL!");
      returned = true;
    });
    // WaitFor keeps handling events, which the box needs to appear and be dismissed. Joining the
    // worker first would block this thread while the worker waits for it.
    QVERIFY(uitest::WaitFor([&] { return returned.load(); }));
    worker.join();
    QCOMPARE(seen.text, QStringLiteral("m_QueueRead FULL!"));
    QVERIFY(seen.onUiThread);
  }

  void filterListParses() {
    // A list is pairs of label and patterns divided by bars, with a double bar at its end. The
    // pattern inside the label's brackets is plain text.
    auto filters = platform::ParseFilterList("all files(*.*)|*.*||");
    QCOMPARE(filters.size(), std::size_t{1});
    QCOMPARE(filters[0].label, std::string("all files(*.*)"));
    QCOMPARE(filters[0].patterns, std::vector<std::string>{"*.*"});
    // Semicolons divide the patterns of one pair, so these four fields give two filters, the first
    // with two patterns.
    auto two = platform::ParseFilterList("text|*.txt;*.log|all|*.*||");
    QCOMPARE(two.size(), std::size_t{2});
    QCOMPARE(two[0].patterns, (std::vector<std::string>{"*.txt", "*.log"}));
    // Only the catch-all is rewritten: taken literally, "*.*" would demand a dot in the name,
    // while "*.bin" already means the same here.
    QCOMPARE(platform::PlatformPattern("*.*"), std::string("*"));
    QCOMPARE(platform::PlatformPattern("*.bin"), std::string("*.bin"));
  }

  void chooserShowsAllFilesAlsoWithoutADot() {
    uitest::WorkDir dir;
    for (const char* name : {"README", "image.bin", "archive.tar.gz"}) std::ofstream{name};
    std::filesystem::create_directory("images");
    auto dialog = app::MakeOpenFileDialog(AllFiles(), nullptr);
    QCOMPARE(Listed(*dialog), (QStringList{"images", "archive.tar.gz", "image.bin", "README"}));
    auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    QVERIFY(types);
    QCOMPARE(types->count(), 1);
    QCOMPARE(types->itemText(0), QStringLiteral("all files(*.*)"));
  }

  // A wildcard in the name box filters the list, as on Windows: "*.*" (the initial name)
  // accepted shows every file instead of opening a file named "*.*".
  void chooserTakesAWildcardAsAFilter() {
    uitest::WorkDir dir;
    for (const char* name : {"README", "image.bin", "notes.txt"}) std::ofstream{name};
    auto dialog = app::MakeOpenFileDialog(AllFiles(), nullptr);
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(name);
    dialog->show();
    const struct {
      QString typed;
      QStringList listed;
    } cases[] = {{"*.bin", {"image.bin"}},
                 {"*.txt;READ*", {"notes.txt", "README"}},
                 {"*.*", {"image.bin", "notes.txt", "README"}}};
    for (const auto& c : cases) {
      name->setText(c.typed);
      dialog->accept();
      QVERIFY2(dialog->isVisible(), qPrintable(c.typed));  // filtered, not chosen
      QCOMPARE(dialog->result(), 0);
      QCOMPARE(Listed(*dialog), c.listed);
    }
    // A name without a wildcard is chosen as before; one that does not exist too.
    name->setText(QStringLiteral("image.bin"));
    dialog->accept();
    QCOMPARE(dialog->result(), static_cast<int>(QDialog::Accepted));
    QCOMPARE(dialog->ChosenPath(), (std::filesystem::current_path() / "image.bin").string());
  }

  // Qt's own model leaves out names that are not UTF-8; this list has them, and choosing one
  // gives its path byte for byte, which the download opens as vorn-serve does.
  void chooserListsAndChoosesNamesThatAreNotUtf8() {
    uitest::WorkDir dir;
    const std::string odd = "image-\xff\xfe.bin";  // Latin-1 bytes, no UTF-8
    std::ofstream(odd) << "served";
    auto dialog = app::MakeOpenFileDialog(AllFiles(), nullptr);
    dialog->show();
    auto* list = dialog->findChild<QTreeWidget*>(QStringLiteral("fileList"));
    QVERIFY(list);
    QCOMPARE(list->topLevelItemCount(), 1);
    QVERIFY(list->topLevelItem(0)->text(0).startsWith(QStringLiteral("image-")));
    list->setCurrentItem(list->topLevelItem(0));
    dialog->accept();
    QCOMPARE(dialog->result(), static_cast<int>(QDialog::Accepted));
    const std::string chosen = dialog->ChosenPath();
    QCOMPARE(chosen, (std::filesystem::current_path() / odd).string());
    std::ifstream in(chosen);
    std::string content;
    in >> content;
    QCOMPARE(content, std::string("served"));
  }

  // The template's initial name stands in the file-name field; the dialog opens in the
  // folder asked for, else in the working folder; a folder typed or activated is entered.
  void chooserOpensInItsFolderWithTheInitialName() {
    uitest::WorkDir dir;
    std::filesystem::create_directory("images");
    std::ofstream("images/board.vorn");
    platform::OpenFileRequest request = AllFiles();
    auto here = app::MakeOpenFileDialog(request, nullptr);
    QCOMPARE(here->Folder(), std::filesystem::current_path().string());
    auto* name = here->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(name);
    QCOMPARE(name->text(), QStringLiteral("*.*"));
    name->setText(QStringLiteral("images"));
    here->accept();
    QCOMPARE(here->result(), 0);
    QCOMPARE(here->Folder(), (std::filesystem::current_path() / "images").string());
    QCOMPARE(Listed(*here), QStringList{"board.vorn"});
    request.initialFolder = std::filesystem::absolute("images").string();
    auto there = app::MakeOpenFileDialog(request, nullptr);
    QCOMPARE(there->Folder(), request.initialFolder);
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
