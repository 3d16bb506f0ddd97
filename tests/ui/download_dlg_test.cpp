// The Download dialog: range and text from its creator, progress and close requests posted
// to g_hDownloadWnd, and the handle's life.
#include "app/download_dlg.h"

#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

#include "app/object_names.h"
#include "messages.h"
#include "res/resource_ids.h"
#include "support/ui_support.h"

using namespace vorn;

namespace {

// Copies of what the window showed, kept because the checks run after DoModal has returned. The -1
// defaults cannot pass for a real reading of 0 if Look was not reached.
struct Seen {
  QString text;
  int minimum = -1, maximum = -1, value = -1;
  bool ownHandle = false;
};

// Reads the live controls by id, so it has to run while the dialog is open. The handle comparison
// also means something only then: after a run both sides are kNoWindow and would be equal anyway.
Seen Look(QWidget* w, const app::CDownloadDlg& dlg) {
  auto* bar = uitest::ControlOf<QProgressBar>(w, res::IDC_PROGRESS);
  return {uitest::ControlOf<QLineEdit>(w, res::IDC_PROGRESS_TEXT)->text(), bar->minimum(),
          bar->maximum(), bar->value(), g_hDownloadWnd == dlg.GetSafeHwnd()};
}

// Does the creator's part before DoModal. The text is built from m_Current and the size, so a new
// dialog with size 10000 opens on "0/10000".
void Prepare(app::CDownloadDlg& dlg, std::int32_t size) {
  dlg.m_ProgressText = app::FormatProgress(dlg.m_Current, size);
  dlg.m_Total = size;
}

}  // namespace

class DownloadDlgTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { uitest::InitTestApplication(); }
  // A test that fails early can leave lookouts waiting; they are dropped here so that they do not
  // act on the next test's windows.
  void cleanup() { uitest::CancelLookouts(); }

  void progressMovesBarAndText_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("sent");
    QTest::addColumn<QString>("opening");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("barAfter");
    QTest::newRow("4096 of 10000") << 10000 << 4096 << "0/10000"
                                   << "4096/10000" << 4096;
    // The text and the bar part company here: 12000 sent of 10000 is written out as it is, while
    // the bar stops at its maximum of 10000.
    QTest::newRow("past the end") << 10000 << 12000 << "0/10000"
                                  << "12000/10000" << 10000;
    QTest::newRow("all of it") << 10000 << 10000 << "0/10000"
                               << "10000/10000" << 10000;
  }

  void progressMovesBarAndText() {
    QFETCH(int, size);
    QFETCH(int, sent);
    QFETCH(QString, opening);
    QFETCH(QString, after);
    QFETCH(int, barAfter);
    app::CDownloadDlg dlg;
    Prepare(dlg, size);
    Seen first, second;
    uitest::WhenModal(app::DialogObjectName(res::IDD_DOWNLOAD), [&](QWidget* w) {
      first = Look(w, dlg);
      // The message is posted, so the controls still show the opening state when this call
      // returns; that is why the second look has to wait.
      platform::PostMessage(g_hDownloadWnd, WM_DOWNLOAD_PROGRESS,
                            static_cast<platform::WPARAM>(sent), 0);
      // The inner callbacks run after this lambda has returned, so its parameter w is captured by
      // value; the test's own locals outlive DoModal and may be taken by reference.
      uitest::WhenReady(
          [w, after] {
            return uitest::ControlOf<QLineEdit>(w, res::IDC_PROGRESS_TEXT)->text() == after;
          },
          [&, w] {
            second = Look(w, dlg);
            uitest::ControlOf<QPushButton>(w, res::IDCANCEL)->click();
          });
    });
    // Everything above only registers callbacks; they run inside this call, which returns once
    // Cancel has been clicked.
    QCOMPARE(dlg.DoModal(), res::IDCANCEL);
    QCOMPARE(first.text, opening);
    QCOMPARE(first.value, 0);
    QVERIFY(first.ownHandle);
    QCOMPARE(second.text, after);
    QCOMPARE(second.minimum, 0);
    QCOMPARE(second.maximum, size);
    QCOMPARE(second.value, barAfter);
    QCOMPARE(dlg.m_Progress.GetPos(), barAfter);
  }

  void emptyFileShowsZeroOfZero() {
    app::CDownloadDlg dlg;
    Prepare(dlg, 0);
    Seen seen;
    uitest::WhenModal(app::DialogObjectName(res::IDD_DOWNLOAD), [&](QWidget* w) {
      seen = Look(w, dlg);
      w->close();
    });
    QCOMPARE(dlg.DoModal(), res::IDCANCEL);
    QCOMPARE(seen.text, QStringLiteral("0/0"));
    // QProgressBar turns into a busy indicator when minimum and maximum are both 0, so the range
    // is checked on m_Progress and not on the widget.
    QCOMPARE(dlg.m_Progress.Lower(), 0);
    QCOMPARE(dlg.m_Progress.Upper(), 0);
    QCOMPARE(seen.value, 0);  // an empty bar, not a busy indicator
  }

  void closeRequestEndsTheRunOnce() {
    app::CDownloadDlg dlg;
    Prepare(dlg, 10000);
    uitest::WhenModal(app::DialogObjectName(res::IDD_DOWNLOAD), [](QWidget*) {
      // Both requests are posted before the run has ended, so the second is still outstanding when
      // the first closes the dialog.
      platform::PostMessage(g_hDownloadWnd, WM_DOWNLOAD_CLOSE, 0, 0);
      platform::PostMessage(g_hDownloadWnd, WM_DOWNLOAD_CLOSE, 0, 0);
    });
    QCOMPARE(dlg.DoModal(), res::IDCANCEL);
    platform::HWND first = dlg.GetSafeHwnd();
    QCOMPARE(first, platform::kNoWindow);
    QCOMPARE(g_hDownloadWnd, platform::kNoWindow);

    // The second request reaches nothing: the next run stays open until it is cancelled.
    app::CDownloadDlg next;
    Prepare(next, 10000);
    bool stillOpen = false;
    uitest::WhenModal(app::DialogObjectName(res::IDD_DOWNLOAD), [&](QWidget* w) {
      uitest::WhenReady([] { return true; },
                        [&, w] {
                          // Keeps events flowing for 100 ms, long enough for a leftover close
                          // request to take effect before visibility is read. Escape then ends the
                          // run.
                          QTest::qWait(100);
                          stillOpen = w->isVisible();
                          QTest::keyClick(w, Qt::Key_Escape);
                        });
    });
    QCOMPARE(next.DoModal(), res::IDCANCEL);
    QVERIFY(stillOpen);
  }

  void handleIsNullAfterTheRun() {
    // Declared outside the block so that the old handle can be tried again after the dialog object
    // itself is gone.
    platform::HWND during = platform::kNoWindow;
    {
      app::CDownloadDlg dlg;
      Prepare(dlg, 100);
      uitest::WhenModal(app::DialogObjectName(res::IDD_DOWNLOAD), [&](QWidget* w) {
        during = g_hDownloadWnd;
        QTest::keyClick(w, Qt::Key_Escape);
      });
      dlg.DoModal();
      QCOMPARE(g_hDownloadWnd, platform::kNoWindow);
    }
    QVERIFY(during != platform::kNoWindow);
    // Posting to the handle of a finished run has to report failure, which is how a late sender
    // learns that the dialog is gone.
    QVERIFY(!platform::PostMessage(during, WM_DOWNLOAD_PROGRESS, 5, 0));
  }

  void twoRunsEachHaveTheirOwnHandle() {
    platform::HWND handles[2] = {};
    for (platform::HWND& handle : handles) {
      app::CDownloadDlg dlg;
      Prepare(dlg, 100);
      uitest::WhenModal(app::DialogObjectName(res::IDD_DOWNLOAD), [&](QWidget*) {
        // The handle is stored while the dialog is open, because g_hDownloadWnd is back to
        // kNoWindow when DoModal returns.
        handle = g_hDownloadWnd;
        platform::PostMessage(g_hDownloadWnd, WM_DOWNLOAD_CLOSE, 0, 0);
      });
      dlg.DoModal();
      QCOMPARE(g_hDownloadWnd, platform::kNoWindow);
    }
    QVERIFY(handles[0] != platform::kNoWindow);
    QVERIFY(handles[1] != platform::kNoWindow);
    // A handle value used twice would let a late message meant for the first run reach the second.
    QVERIFY(handles[0] != handles[1]);
  }
};

QTEST_MAIN(DownloadDlgTest)
#include "download_dlg_test.moc"
