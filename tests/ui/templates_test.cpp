// Every window is built from its template. The checks walk the template data and hold each
// built window to the rules that turn data into widgets: kind, id, text and geometry of each
// control, tab order, the default button and radio groups.
#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>
#include <algorithm>

#include "app/dialog.h"
#include "app/object_names.h"
#include "app/qt/dialog_host_qt.h"
#include "app/qt/template_builder.h"
#include "res/dialog_template.h"
#include "res/resource_ids.h"
#include "res/string_table.h"
#include "res/version_info.h"
#include "support/ui_support.h"

using namespace vorn;
using res::ControlKind;
using res::ControlTemplate;

namespace {

constexpr int kTemplateIds[] = {res::IDD_ABOUTBOX, res::IDD_VORN_DIALOG, res::IDD_SETPORT,
                                res::IDD_DOWNLOAD};

// The view need not end in a null byte, so its length is passed along.
QString Text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The widget class each kind of control becomes.
const char* WidgetClass(ControlKind kind) {
  switch (kind) {
    case ControlKind::kPushButton:
    case ControlKind::kDefPushButton:
      return "QPushButton";
    case ControlKind::kStaticText:
    case ControlKind::kIcon:
      return "QLabel";
    case ControlKind::kGroupBox:
      return "QGroupBox";
    case ControlKind::kComboBox:
      return "QComboBox";
    case ControlKind::kEdit:
      return "QLineEdit";
    case ControlKind::kAutoRadioButton:
      return "QRadioButton";
    case ControlKind::kProgressBar:
      return "QProgressBar";
  }
  // Reached only by a value outside the cases above; no class has an empty name, so the comparison
  // then fails.
  return "";
}

// A label, group box, icon or progress bar is left out even when its style carries kTabStop; the
// other kinds follow that bit.
bool TakesFocus(const ControlTemplate& c) {
  switch (c.kind) {
    case ControlKind::kStaticText:
    case ControlKind::kGroupBox:
    case ControlKind::kIcon:
    case ControlKind::kProgressBar:
      return false;
    default:
      return (c.style & res::kTabStop) != 0;
  }
}

// QAbstractButton covers push and radio buttons alike. A combo box matches none of the casts and
// gives an empty string, so callers must leave it out.
QString ShownText(QWidget* w) {
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
  if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
  return {};
}

// Follows Qt's circular focus chain once round and returns the ids met. firstTabStop must not be
// null, since it is dereferenced before any check. Widgets without a vornId, such as the inner
// parts of a composite control, are passed over.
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

// Radio groups as the template's group marks make them: each under its first button's id.
std::map<int, std::vector<int>> RadioGroupsOf(const res::DialogTemplate& tmpl) {
  // Example: radio 10 with kGroup, radio 11, an edit with kGroup, then radio 12 give {10: [10,
  // 11], 12: [12]}. A control that is no radio button and has no mark leaves the running group
  // open.
  std::map<int, std::vector<int>> groups;
  int leader = 0;
  bool inGroup = false;
  for (const ControlTemplate& c : tmpl.controls) {
    // Comes before the kind check because a mark on any control ends the group, not just one on a
    // radio button.
    if (c.style & res::kGroup) inGroup = false;
    if (c.kind != ControlKind::kAutoRadioButton) continue;
    if (!inGroup) leader = c.id;
    inGroup = true;
    groups[leader].push_back(c.id);
  }
  return groups;
}

std::map<int, std::vector<int>> CheckedButtons(app::CDialog& dlg,
                                               const std::map<int, std::vector<int>>& groups) {
  std::map<int, std::vector<int>> checked;
  for (const auto& [leader, ids] : groups) {
    // Creates the entry even when nothing is checked, so each group shows up in the result, if
    // only with an empty list.
    checked[leader];
    for (int b : ids) {
      if (qobject_cast<QAbstractButton*>(app::QtControl(dlg, b))->isChecked())
        checked[leader].push_back(b);
    }
  }
  return checked;
}

void AddTemplateRows() {
  QTest::addColumn<int>("id");
  for (int id : kTemplateIds) {
    QTest::newRow(Text(res::FindDialogTemplate(id)->caption).toUtf8()) << id;
  }
}

}  // namespace

// Qt Test calls each function ending in _data first, then runs its namesake once per row. The
// template tests thus repeat for each window, and a failure is reported under that window's
// caption.
class TemplatesTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { uitest::InitTestApplication(); }

  void controlsFollowTheirTemplate_data() { AddTemplateRows(); }
  void controlsFollowTheirTemplate() {
    QFETCH(int, id);
    const res::DialogTemplate& tmpl = *res::FindDialogTemplate(id);
    app::CDialog dlg(id);
    dlg.Create();
    QCOMPARE(app::QtWindow(dlg)->windowTitle(), Text(tmpl.caption));
    const auto& built = app::QtWindow(dlg)->Controls().inOrder;
    // A failed QCOMPARE returns from the test, so the loop below never indexes past the end of
    // tmpl.controls.
    QCOMPARE(built.size(), tmpl.controls.size());
    for (std::size_t i = 0; i < built.size(); ++i) {
      const ControlTemplate& c = tmpl.controls[i];
      QWidget* w = built[i];
      // Both sides are C strings, which QCOMPARE compares by content. The match is exact: a
      // subclass with its own meta-object would fail.
      QCOMPARE(w->metaObject()->className(), WidgetClass(c.kind));
      QCOMPARE(w->property("vornId").toInt(), c.id);
      if (c.kind != ControlKind::kIcon && c.kind != ControlKind::kComboBox) {
        QCOMPARE(ShownText(w), Text(c.text));
      }
      // Looking up an id must lead back to this very widget, so two controls sharing an id would
      // fail here. IDC_STATIC is the exception: it finds nothing.
      QCOMPARE(app::QtControl(dlg, c.id), c.id == res::IDC_STATIC ? nullptr : w);
      // A property that was never set reads as false, so only the default button has to carry it.
      QCOMPARE(w->property("templateDefault").toBool(), c.kind == ControlKind::kDefPushButton);
    }
    QVERIFY(app::QtControl(dlg, res::IDC_STATIC) == nullptr);
  }

  void geometryIsInDialogUnits_data() { AddTemplateRows(); }
  void geometryIsInDialogUnits() {
    QFETCH(int, id);
    const res::DialogTemplate& tmpl = *res::FindDialogTemplate(id);
    app::CDialog dlg(id);
    dlg.Create();
    // Checked first because the base units, and so each size below, derive from this font.
    QCOMPARE(app::QtWindow(dlg)->font().pointSize(), tmpl.fontPointSize);
    app::DialogBaseUnits u = app::BaseUnitsOf(app::QtWindow(dlg)->font());
    QVERIFY(u.width > 0 && u.height > 0);
    // A horizontal unit is a quarter of the base width, a vertical one an eighth of the base
    // height. Multiplying before dividing matters: 50 units at width 7 give 350 / 4 = 87, while 7
    // / 4 first would give 50.
    QCOMPARE(app::QtWindow(dlg)->size(), QSize(tmpl.cx * u.width / 4, tmpl.cy * u.height / 8));
    const auto& built = app::QtWindow(dlg)->Controls().inOrder;
    for (std::size_t i = 0; i < built.size(); ++i) {
      const ControlTemplate& c = tmpl.controls[i];
      // Position and size are rounded down separately, so the right edge can fall short of the
      // scaled sum: at width 6, x = 1 and cx = 1 give 1 + 1 = 2, not 2 * 6 / 4 = 3.
      QRect expected(c.x * u.width / 4, c.y * u.height / 8, c.cx * u.width / 4,
                     c.cy * u.height / 8);
      // A closed combo box is as high as its font needs; an icon takes the icon's size.
      if (c.kind == ControlKind::kComboBox) expected.setHeight(built[i]->sizeHint().height());
      // Only the size is replaced; the position still comes from the template.
      if (c.kind == ControlKind::kIcon) expected.setSize(QSize(32, 32));
      QCOMPARE(built[i]->geometry(), expected);
    }
  }

  void tabOrderIsTemplateOrder_data() { AddTemplateRows(); }
  void tabOrderIsTemplateOrder() {
    QFETCH(int, id);
    const res::DialogTemplate& tmpl = *res::FindDialogTemplate(id);
    QStringList expected;
    for (const ControlTemplate& c : tmpl.controls) {
      if (TakesFocus(c)) expected << QString::number(c.id);
    }
    // Keeps two empty lists from passing as equal, and stops before TabChain, which needs a first
    // tab stop.
    QVERIFY(!expected.isEmpty());
    app::CDialog dlg(id);
    dlg.Create();
    QCOMPARE(TabChain(app::QtWindow(dlg)->Controls()), expected);
  }

  void editAndComboStyles_data() { AddTemplateRows(); }
  void editAndComboStyles() {
    QFETCH(int, id);
    const res::DialogTemplate& tmpl = *res::FindDialogTemplate(id);
    app::CDialog dlg(id);
    dlg.Create();
    const auto& built = app::QtWindow(dlg)->Controls().inOrder;
    for (std::size_t i = 0; i < built.size(); ++i) {
      const ControlTemplate& c = tmpl.controls[i];
      if (auto* edit = qobject_cast<QLineEdit*>(built[i])) {
        QCOMPARE(edit->isReadOnly(), (c.style & res::kReadOnly) != 0);
        // The mask drops the vertical bits, which alignment() returns in the same value.
        QCOMPARE((edit->alignment() & Qt::AlignHorizontal_Mask) == Qt::AlignHCenter,
                 (c.style & res::kCentred) != 0);
      }
      if (auto* combo = qobject_cast<QComboBox*>(built[i])) {
        QVERIFY(combo->isEditable());
        QCOMPARE(combo->count(), static_cast<int>(c.items.size()));
      }
    }
  }

  // Buttons of one group exclude each other and no other group's.
  void radioGroupsRunToTheNextGroupStart_data() { AddTemplateRows(); }
  // Compares the grouping first, then the behaviour: each button is clicked in turn, and the state
  // carries over from one click to the next. A window without radio buttons passes with two empty
  // maps.
  void radioGroupsRunToTheNextGroupStart() {
    QFETCH(int, id);
    const std::map<int, std::vector<int>> expected = RadioGroupsOf(*res::FindDialogTemplate(id));
    app::CDialog dlg(id);
    dlg.Create();
    std::map<int, std::vector<int>> groups;
    for (const auto& [leader, buttons] : app::QtWindow(dlg)->Controls().radioGroups) {
      for (QAbstractButton* b : buttons) groups[leader].push_back(b->property("vornId").toInt());
    }
    QCOMPARE(groups, expected);
    for (const auto& [leader, ids] : expected) {
      for (int clicked : ids) {
        // Taken before the click, so that only the clicked button's group may change; a button
        // that lost its check in another group would show as a difference.
        std::map<int, std::vector<int>> want = CheckedButtons(dlg, expected);
        want[leader] = {clicked};
        // Clicking a radio button that is already checked leaves it checked, so the expectation
        // holds for the initial choice too.
        qobject_cast<QAbstractButton*>(app::QtControl(dlg, clicked))->click();
        QCOMPARE(CheckedButtons(dlg, expected), want);
      }
    }
  }
  void comboListsShowSortedWithoutRegardToCase_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("port") << res::IDC_PORT << QStringList{"Com1", "Com2", "Com3", "Com4"};
    // Speeds sort as text, not as numbers: "110" precedes "115200" because 0 < 5 at the third
    // character, and "9600" comes last.
    QTest::newRow("speed") << res::IDC_SPEED
                           << QStringList{"110",   "115200", "1200",  "128000", "14400", "19200",
                                          "2400",  "256000", "28800", "300",    "38400", "4800",
                                          "56000", "57600",  "600",   "9600"};
    QTest::newRow("data bits") << res::IDC_DATABITS << QStringList{"4", "5", "6", "7", "8"};
    QTest::newRow("parity") << res::IDC_PARITY
                            << QStringList{"Even", "Mark", "None", "Odd", "Space"};
    QTest::newRow("stop bits") << res::IDC_STOPBITS << QStringList{"1", "1.5", "2"};
  }

  // Reads the items by index, so their order is tested as well as their presence.
  void comboListsShowSortedWithoutRegardToCase() {
    QFETCH(int, id);
    QFETCH(QStringList, shown);
    app::CDialog dlg(res::IDD_SETPORT);
    dlg.Create();
    auto* combo = qobject_cast<QComboBox*>(app::QtControl(dlg, id));
    QVERIFY(combo->isEditable());
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
    QCOMPARE(items, shown);
  }

  void stringsAndVersion() {
    QCOMPARE(res::LoadString(res::IDS_ABOUTBOX), std::string("&About vorn..."));
    QCOMPARE(res::LoadString(res::IDP_SOCKETS_INIT_FAILED),
             std::string("Windows sockets initialization failed."));
    // An id without a string yields an empty one.
    QVERIFY(res::LoadString(102).empty());
  }

  // The version data is the project's version, in numbers and in text alike.
  void versionIsTheProjects() {
    const res::VersionInfo& v = res::kVersionInfo;
    QStringList parts = QStringLiteral(VORN_VERSION).split('.');
    // Guards the indexing of parts in the loop below.
    QCOMPARE(parts.size(), 4);
    for (int i = 0; i < 4; ++i) {
      QCOMPARE(v.fileVersion[static_cast<std::size_t>(i)], parts[i].toInt());
    }
    QCOMPARE(v.productVersion, v.fileVersion);
    QCOMPARE(Text(v.fileVersionText), parts.join(QStringLiteral(", ")));
    QCOMPARE(Text(v.productVersionText), parts.join(QStringLiteral(", ")));
  }

  void iconHasBothSizes() {
    app::CDialog about(res::IDD_ABOUTBOX);
    about.Create();
    // Searches by object name, since QtControl returns null for IDC_STATIC.
    auto* icon = app::QtWindow(about)->findChild<QLabel*>(app::ControlObjectName(res::IDC_STATIC));
    QVERIFY(icon);
    // A label without a picture returns a null pixmap of size 0 by 0, which fails here.
    QCOMPARE(icon->pixmap().size(), QSize(32, 32));
  }
};

// Supplies main() with the QApplication that widgets need. The moc output is included after it
// because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TemplatesTest)
#include "templates_test.moc"
