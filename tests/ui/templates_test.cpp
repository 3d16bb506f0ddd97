// Every window is built from its template: caption, controls with their kinds, ids and
// texts in tab order, radio groups, and geometry in dialog units.
#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include "app/dialog.h"
#include "app/dialog_window.h"
#include "app/template_builder.h"
#include "res/resource_ids.h"
#include "res/string_table.h"
#include "res/version_info.h"
#include "support/ui_support.h"

using namespace vorn;

namespace {

// "kind id text" for each control in creation order, which is the tab order.
QStringList Describe(const app::BuiltControls& controls) {
  QStringList out;
  for (QWidget* w : controls.inOrder) {
    QString kind = w->metaObject()->className();
    QString text;
    if (auto* b = qobject_cast<QAbstractButton*>(w)) text = b->text();
    if (auto* l = qobject_cast<QLabel*>(w)) text = l->text();
    if (auto* g = qobject_cast<QGroupBox*>(w)) text = g->title();
    if (auto* e = qobject_cast<QLineEdit*>(w)) text = e->text();
    if (w->property("templateDefault").toBool()) kind += "(default)";
    out << QStringLiteral("%1 %2 %3").arg(kind).arg(w->property("vornId").toInt()).arg(text);
  }
  return out;
}

QStringList TabChain(const app::BuiltControls& controls) {
  QStringList ids;
  QWidget* first = controls.firstTabStop;
  QWidget* w = first;
  do {
    if (w->focusPolicy() == Qt::StrongFocus && w->property("vornId").isValid()) {
      ids << w->property("vornId").toString();
    }
    w = w->nextInFocusChain();
  } while (w && w != first);
  return ids;
}

}  // namespace

class TemplatesTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { uitest::InitTestApplication(); }

  void controlsInOrder_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("controls");
    QTest::addColumn<QStringList>("tabOrder");
    QTest::newRow("About") << res::IDD_ABOUTBOX << "About vorn"
                           << QStringList{"QLabel -1 ", "QLabel -1 vorn Version 1.0",
                                          "QPushButton(default) 1 OK"}
                           << QStringList{"1"};
    QTest::newRow("Main") << res::IDD_VORN_DIALOG << "vorn"
                          << QStringList{"QPushButton 2 Exit", "QPushButton 1000 Download",
                                         "QPushButton 1001 Initiate port",
                                         "QPushButton 1002 Port Setting", "QLineEdit 1006 "}
                          << QStringList{"2", "1000", "1001", "1002", "1006"};
    QTest::newRow("Port Setting") << res::IDD_SETPORT << "Dialog"
                                  << QStringList{"QPushButton(default) 1 OK",
                                                 "QPushButton 2 Cancel",
                                                 "QLabel -1 Port",
                                                 "QComboBox 1007 ",
                                                 "QGroupBox -1 Maximum Speed",
                                                 "QComboBox 1008 ",
                                                 "QGroupBox -1 Static",
                                                 "QLabel -1 Data Bits",
                                                 "QComboBox 1009 ",
                                                 "QLabel -1 Parity",
                                                 "QComboBox 1010 ",
                                                 "QLabel -1 Stop Bits",
                                                 "QComboBox 1012 ",
                                                 "QGroupBox -1 Echo",
                                                 "QRadioButton 1013 Off",
                                                 "QRadioButton 1014 On",
                                                 "QGroupBox -1 Flow Control",
                                                 "QRadioButton 1015 None",
                                                 "QRadioButton 1016 Xon/Xoff",
                                                 "QRadioButton 1017 RTS",
                                                 "QRadioButton 1018 Xon/RTS"}
                                  << QStringList{"1", "2", "1007", "1008", "1009", "1010", "1012"};
    QTest::newRow("Download") << res::IDD_DOWNLOAD << "Download"
                              << QStringList{"QPushButton 2 Cancel", "QProgressBar 1019 ",
                                             "QLineEdit 1020 ", "QLabel -1 Olvantis VORN download"}
                              << QStringList{"2"};
  }

  void controlsInOrder() {
    QFETCH(int, id);
    QFETCH(QString, caption);
    QFETCH(QStringList, controls);
    QFETCH(QStringList, tabOrder);
    app::CDialog dlg(id);
    dlg.Create();
    QCOMPARE(dlg.Window()->windowTitle(), caption);
    QCOMPARE(Describe(dlg.Window()->Controls()), controls);
    QCOMPARE(TabChain(dlg.Window()->Controls()), tabOrder);
    // Controls are found by id, and only controls with an id of their own.
    for (const QString& idText : tabOrder) {
      QVERIFY(dlg.GetDlgItem(idText.toInt()) != nullptr);
    }
    QVERIFY(dlg.GetDlgItem(res::IDC_STATIC) == nullptr);
  }

  void sizesAreDialogUnits_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("cx");
    QTest::addColumn<int>("cy");
    QTest::addColumn<int>("control");
    QTest::addColumn<QRect>("controlUnits");
    QTest::newRow("About OK") << res::IDD_ABOUTBOX << 8 << 235 << 55 << res::IDOK
                              << QRect(178, 7, 50, 14);
    QTest::newRow("Main status") << res::IDD_VORN_DIALOG << 8 << 143 << 149 << res::IDC_STATUS
                                 << QRect(17, 23, 40, 14);
    QTest::newRow("Port Setting Xon/RTS")
        << res::IDD_SETPORT << 10 << 216 << 152 << res::IDC_FLOW_XON_RTS << QRect(135, 129, 44, 10);
    QTest::newRow("Download bar") << res::IDD_DOWNLOAD << 10 << 245 << 72 << res::IDC_PROGRESS
                                  << QRect(7, 28, 231, 14);
  }

  void sizesAreDialogUnits() {
    QFETCH(int, id);
    QFETCH(int, points);
    QFETCH(int, cx);
    QFETCH(int, cy);
    QFETCH(int, control);
    QFETCH(QRect, controlUnits);
    app::CDialog dlg(id);
    dlg.Create();
    QCOMPARE(dlg.Window()->font().pointSize(), points);
    app::DialogBaseUnits u = app::BaseUnitsOf(dlg.Window()->font());
    QVERIFY(u.width > 0 && u.height > 0);
    QCOMPARE(dlg.Window()->size(), QSize(cx * u.width / 4, cy * u.height / 8));
    QRect expected(controlUnits.x() * u.width / 4, controlUnits.y() * u.height / 8,
                   controlUnits.width() * u.width / 4, controlUnits.height() * u.height / 8);
    QCOMPARE(dlg.GetDlgItem(control)->geometry(), expected);
  }

  void radioGroupsRunToTheNextGroupStart() {
    app::CDialog dlg(res::IDD_SETPORT);
    dlg.Create();
    const auto& groups = dlg.Window()->Controls().radioGroups;
    QCOMPARE(groups.size(), std::size_t{2});
    QCOMPARE(groups.at(res::IDC_ECHO_OFF).size(), std::size_t{2});
    QCOMPARE(groups.at(res::IDC_FLOW_NONE).size(), std::size_t{4});
    // Checking one button of a group unchecks the others of that group only.
    auto* off = qobject_cast<QRadioButton*>(dlg.GetDlgItem(res::IDC_ECHO_OFF));
    auto* on = qobject_cast<QRadioButton*>(dlg.GetDlgItem(res::IDC_ECHO_ON));
    auto* rts = qobject_cast<QRadioButton*>(dlg.GetDlgItem(res::IDC_FLOW_RTS));
    rts->click();
    off->click();
    on->click();
    QVERIFY(on->isChecked());
    QVERIFY(!off->isChecked());
    QVERIFY(rts->isChecked());
  }

  void comboListsShowSortedWithoutRegardToCase_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("port") << res::IDC_PORT << QStringList{"Com1", "Com2", "Com3", "Com4"};
    QTest::newRow("speed") << res::IDC_SPEED
                           << QStringList{"110",   "115200", "1200",  "128000", "14400", "19200",
                                          "2400",  "256000", "28800", "300",    "38400", "4800",
                                          "56000", "57600",  "600",   "9600"};
    QTest::newRow("data bits") << res::IDC_DATABITS << QStringList{"4", "5", "6", "7", "8"};
    QTest::newRow("parity") << res::IDC_PARITY
                            << QStringList{"Even", "Mark", "None", "Odd", "Space"};
    QTest::newRow("stop bits") << res::IDC_STOPBITS << QStringList{"1", "1.5", "2"};
  }

  void comboListsShowSortedWithoutRegardToCase() {
    QFETCH(int, id);
    QFETCH(QStringList, shown);
    app::CDialog dlg(res::IDD_SETPORT);
    dlg.Create();
    auto* combo = qobject_cast<QComboBox*>(dlg.GetDlgItem(id));
    QVERIFY(combo->isEditable());
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
    QCOMPARE(items, shown);
  }

  void editStyles() {
    app::CDialog download(res::IDD_DOWNLOAD);
    download.Create();
    auto* text = qobject_cast<QLineEdit*>(download.GetDlgItem(res::IDC_PROGRESS_TEXT));
    QVERIFY(text->isReadOnly());
    QCOMPARE(text->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    app::CDialog main(res::IDD_VORN_DIALOG);
    main.Create();
    auto* status = qobject_cast<QLineEdit*>(main.GetDlgItem(res::IDC_STATUS));
    QVERIFY(!status->isReadOnly());
    QCOMPARE(status->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
  }

  void stringsAndVersion() {
    QCOMPARE(res::LoadString(res::IDS_ABOUTBOX), std::string("&About vorn..."));
    QCOMPARE(res::LoadString(res::IDP_SOCKETS_INIT_FAILED),
             std::string("Windows sockets initialization failed."));
    QVERIFY(res::LoadString(102).empty());
    QCOMPARE(res::kVersionInfo.fileVersion, (std::array<int, 4>{1, 0, 0, 1}));
    QCOMPARE(res::kVersionInfo.productVersion, (std::array<int, 4>{1, 0, 0, 1}));
  }

  void iconHasBothSizes() {
    app::CDialog about(res::IDD_ABOUTBOX);
    about.Create();
    auto* icon = about.Window()->findChild<QLabel*>(QStringLiteral("ctl-1"));
    QVERIFY(icon);
    QCOMPARE(icon->pixmap().size(), QSize(32, 32));
  }
};

QTEST_MAIN(TemplatesTest)
#include "templates_test.moc"
