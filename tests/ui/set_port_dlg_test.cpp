// The Port Setting dialog's data exchange: what opens in the controls and what OK or Cancel
// hands back.
#include "app/set_port_dlg.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include "app/object_names.h"
#include "res/resource_ids.h"
#include "settings/port_settings.h"
#include "support/ui_support.h"

using namespace vorn;

namespace {

// Opens the Port Setting dialog over members a test has set, works its controls while it is modal,
// and compares the members once it has closed. FillSetPortDlg puts settings in place, the test
// changes the members it cares about, and Run blocks in DoModal while a lookout hands the open
// window to the test's lambda. The lambda finds controls by resource id and has to end the dialog
// itself, or DoModal would not return. What it sees goes into locals captured by reference and is
// compared after Run.
QComboBox* Combo(QWidget* w, int id) {
  return uitest::ControlOf<QComboBox>(w, id);
}

QRadioButton* Radio(QWidget* w, int id) {
  return uitest::ControlOf<QRadioButton>(w, id);
}

void Click(QWidget* w, int id) {
  uitest::ControlOf<QPushButton>(w, id)->click();
}

// Runs the dialog; inspect() sees the open window and ends it.
int Run(app::CSetPortDlg& dlg, std::function<void(QWidget*)> inspect) {
  // The lookout must be set before DoModal, which blocks until the dialog ends; its timer fires
  // inside the dialog's own event loop.
  uitest::WhenModal(app::DialogObjectName(res::IDD_SETPORT), std::move(inspect));
  return dlg.DoModal();
}

}  // namespace

class SetPortDlgTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { uitest::InitTestApplication(); }
  // Runs after each test and each data row. A lookout that never fired would otherwise wait on and
  // act on a later test's dialog, which has the same object name.
  void cleanup() { uitest::CancelLookouts(); }

  void defaultsShownAndHandedBack() {
    app::CSetPortDlg dlg;
    app::FillSetPortDlg(dlg, DefaultPortSettings());
    QStringList shown;
    QList<int> selected;
    // These start at the values the checks below reject, so the test also fails if the lambda
    // never ran.
    bool off = false, none = false, on = true, focusOnOk = false;
    int result = Run(dlg, [&](QWidget* w) {
      for (int id :
           {res::IDC_PORT, res::IDC_SPEED, res::IDC_DATABITS, res::IDC_PARITY, res::IDC_STOPBITS}) {
        shown << Combo(w, id)->currentText();
        selected << Combo(w, id)->currentIndex();
      }
      off = Radio(w, res::IDC_ECHO_OFF)->isChecked();
      on = Radio(w, res::IDC_ECHO_ON)->isChecked();
      none = Radio(w, res::IDC_FLOW_NONE)->isChecked();
      // Focus is read before the click on OK, while the dialog still has it where it opened.
      focusOnOk = w->focusWidget() == uitest::ControlOf<QPushButton>(w, res::IDOK);
      Click(w, res::IDOK);
    });
    QCOMPARE(result, res::IDOK);
    QCOMPARE(shown, (QStringList{"Com1", "115200", "8", "None", "1"}));
    // Positions in each list, not values: 115200 is item 1 because 110 stands before it, and 8 is
    // item 4 of the data bits.
    QCOMPARE(selected, (QList<int>{0, 1, 4, 2, 0}));
    QVERIFY(off && !on && none);
    QVERIFY(focusOnOk);
    PortSettings d = DefaultPortSettings();
    QCOMPARE(dlg.m_PortText, d.m_PortText);
    QCOMPARE(dlg.m_SpeedText, d.m_SpeedText);
    QCOMPARE(dlg.m_DataBitsText, d.m_DataBitsText);
    QCOMPARE(dlg.m_ParityText, d.m_ParityText);
    QCOMPARE(dlg.m_StopBitsText, d.m_StopBitsText);
    // A radio member holds the checked button's place in its group, so Echo off and no flow
    // control are both 0.
    QCOMPARE(dlg.m_Echo, 0);
    QCOMPARE(dlg.m_FlowControl, 0);
  }

  void cancelAfterEditsHandsBackNothing_data() {
    QTest::addColumn<int>("how");
    QTest::newRow("Cancel button") << 0;
    QTest::newRow("Escape key") << 1;
    QTest::newRow("close box") << 2;
  }

  // Each row makes the same four edits and leaves by another way out. The edits all differ from
  // the defaults, so a member written back on cancel would show: item 3 in place of Com1, or 9600
  // in place of 115200.
  void cancelAfterEditsHandsBackNothing() {
    QFETCH(int, how);
    app::CSetPortDlg dlg;
    app::FillSetPortDlg(dlg, DefaultPortSettings());
    int result = Run(dlg, [how](QWidget* w) {
      Combo(w, res::IDC_PORT)->setCurrentIndex(3);
      Combo(w, res::IDC_SPEED)->setEditText(QStringLiteral("9600"));
      Radio(w, res::IDC_ECHO_ON)->click();
      Radio(w, res::IDC_FLOW_RTS)->click();
      if (how == 0) Click(w, res::IDCANCEL);
      if (how == 1) QTest::keyClick(w, Qt::Key_Escape);
      if (how == 2) w->close();
    });
    QCOMPARE(result, res::IDCANCEL);
    QCOMPARE(dlg.m_PortText, std::string("Com1"));
    QCOMPARE(dlg.m_SpeedText, std::string("115200"));
    QCOMPARE(dlg.m_Echo, 0);
    QCOMPARE(dlg.m_FlowControl, 0);
  }

  // The rule these rows pin down: the first item that begins with the member's text, in any case,
  // is selected and shown whole. With no such item the text is shown as it is and the index is -1.
  // So "1" gives 110 at 0, although 115200 and 1200 begin with it too, and "12" passes over both
  // 110 and 115200 to reach 1200 at 2.
  void textsOpenAsTheSelectionRuleSays_data() {
    QTest::addColumn<int>("control");
    QTest::addColumn<QString>("member");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("selected");
    QTest::newRow("no port item begins with Com7") << res::IDC_PORT << "Com7"
                                                   << "Com7" << -1;
    QTest::newRow("no speed begins with 9601") << res::IDC_SPEED << "9601"
                                               << "9601" << -1;
    QTest::newRow("1 is the start of 110") << res::IDC_SPEED << "1"
                                           << "110" << 0;
    QTest::newRow("12 is the start of 1200") << res::IDC_SPEED << "12"
                                             << "1200" << 2;
    QTest::newRow("com2 in any case") << res::IDC_PORT << "com2"
                                      << "Com2" << 1;
    QTest::newRow("none in any case") << res::IDC_PARITY << "none"
                                      << "None" << 2;
    QTest::newRow("1.5 stop bits") << res::IDC_STOPBITS << "1.5"
                                   << "1.5" << 1;
    QTest::newRow("blanks kept") << res::IDC_SPEED << " 96 00"
                                 << " 96 00" << -1;
    // An empty text is a prefix of every item, so it needs its own case: it selects nothing, not
    // item 0.
    QTest::newRow("empty parity selects nothing") << res::IDC_PARITY << ""
                                                  << "" << -1;
    QTest::newRow("empty speed selects nothing") << res::IDC_SPEED << ""
                                                 << "" << -1;
  }

  void textsOpenAsTheSelectionRuleSays() {
    QFETCH(int, control);
    QFETCH(QString, member);
    QFETCH(QString, shown);
    QFETCH(int, selected);
    app::CSetPortDlg dlg;
    app::FillSetPortDlg(dlg, DefaultPortSettings());
    std::string text = member.toStdString();
    if (control == res::IDC_PORT) dlg.m_PortText = text;
    if (control == res::IDC_SPEED) dlg.m_SpeedText = text;
    if (control == res::IDC_PARITY) dlg.m_ParityText = text;
    if (control == res::IDC_STOPBITS) dlg.m_StopBitsText = text;
    QString seen;
    // A combo box reports -1 for no selection, so -2 can only mean that the lambda did not run.
    int index = -2;
    Run(dlg, [&](QWidget* w) {
      seen = Combo(w, control)->currentText();
      index = Combo(w, control)->currentIndex();
      Click(w, res::IDOK);
    });
    QCOMPARE(seen, shown);
    QCOMPARE(index, selected);
    // Compared with shown, not with member: a speed set to "1" opens as 110, and OK then stores
    // "110". Opening the dialog and pressing OK can therefore change a setting that was only the
    // start of an item.
    std::string back = control == res::IDC_PORT     ? dlg.m_PortText
                       : control == res::IDC_SPEED  ? dlg.m_SpeedText
                       : control == res::IDC_PARITY ? dlg.m_ParityText
                                                    : dlg.m_StopBitsText;
    QCOMPARE(QString::fromStdString(back), shown);  // OK hands back the whole item
  }

  void typedTextsComeBackExactly_data() {
    QTest::addColumn<QString>("typed");
    QTest::newRow("empty") << "";
    QTest::newRow("blanks") << "  Com 3 ";
    // The selection rule applies when the dialog opens, not to what is typed: "Co" must not come
    // back as Com1.
    QTest::newRow("prefix of an item") << "Co";
  }

  void typedTextsComeBackExactly() {
    QFETCH(QString, typed);
    app::CSetPortDlg dlg;
    app::FillSetPortDlg(dlg, DefaultPortSettings());
    Run(dlg, [&](QWidget* w) {
      QLineEdit* edit = Combo(w, res::IDC_PORT)->lineEdit();
      edit->clear();
      // Key events go through the edit field as a user's typing does, so any completion to an item
      // would show up in the result. The empty row types nothing and leaves the cleared field.
      QTest::keyClicks(edit, typed);
      Click(w, res::IDOK);
    });
    QCOMPARE(QString::fromStdString(dlg.m_PortText), typed);
  }

  // The edit field shows U+FFFD for bytes that are not UTF-8; left as shown, the text comes
  // back as the bytes it was. Edited, it comes back as typed, in UTF-8.
  void unchangedTextsComeBackByteForByte_data() {
    QTest::addColumn<int>("control");
    QTest::addColumn<QByteArray>("member");
    QTest::newRow("Latin-1 parity") << res::IDC_PARITY << QByteArray("N\xe9\xff");
    QTest::newRow("lone byte speed") << res::IDC_SPEED << QByteArray("\xff");
    QTest::newRow("blank and Latin-1 port") << res::IDC_PORT << QByteArray("Com 1\xe9");
    QTest::newRow("UTF-8 stop bits") << res::IDC_STOPBITS << QByteArray("\xc3\xa9ins");
  }

  void unchangedTextsComeBackByteForByte() {
    QFETCH(int, control);
    QFETCH(QByteArray, member);
    // Each row runs twice with a fresh dialog: once left alone, once with an "x" typed at the end.
    for (bool edit : {false, true}) {
      app::CSetPortDlg dlg;
      app::FillSetPortDlg(dlg, DefaultPortSettings());
      // A reference into the dialog, so the same name sets the member before Run and reads what OK
      // stored after it.
      std::string& text = control == res::IDC_PORT     ? dlg.m_PortText
                          : control == res::IDC_SPEED  ? dlg.m_SpeedText
                          : control == res::IDC_PARITY ? dlg.m_ParityText
                                                       : dlg.m_StopBitsText;
      text = member.toStdString();
      Run(dlg, [&](QWidget* w) {
        QCOMPARE(Combo(w, control)->currentIndex(), -1);
        if (edit) QTest::keyClicks(Combo(w, control)->lineEdit(), QStringLiteral("x"));
        Click(w, res::IDOK);
      });
      std::string expected = member.toStdString();
      // Decoding turns each bad byte into U+FFFD, and encoding writes that as three bytes. The
      // lone byte FF thus becomes EF BF BD 78 once "x" is typed, while the untouched run must
      // still give FF.
      if (edit) expected = (QString::fromStdString(expected) + QStringLiteral("x")).toStdString();
      QCOMPARE(text, expected);
      QCOMPARE(dlg.m_DataBitsText, std::string("8"));  // the others as they were
    }
  }

  // The present ports follow Com1 to Com4, as the docs say, though the list is sorted; one
  // that is Com1 to Com4 is listed once. An item is the port text itself, so choosing one
  // hands back that text, and the friendly name is only its tooltip.
  void presentPortsFollowCom1ToCom4() {
    // Three ports go in but only two items are added: COM1 matches the fixed Com1 without regard
    // to case and is dropped, and the fixed spelling stays.
    app::CSetPortDlg dlg;
    app::FillSetPortDlg(dlg, DefaultPortSettings());
    platform::SystemSerialPort usb;
    usb.name = "/dev/serial/by-id/usb-FTDI_FT232R_A1-if00-port0";
    usb.friendlyName = "FT232R USB UART";
    platform::SystemSerialPort builtIn;
    builtIn.name = "/dev/ttyAMA0";  // a name to list only: no port of this machine
    platform::SystemSerialPort com1;
    com1.name = "COM1";  // as Windows lists it
    dlg.m_PresentPorts = {com1, usb, builtIn};
    QStringList items;
    QString tip;
    int result = Run(dlg, [&](QWidget* w) {
      QComboBox* port = Combo(w, res::IDC_PORT);
      for (int i = 0; i < port->count(); ++i) items << port->itemText(i);
      // Items 0 to 3 are the fixed names, so 4 is the first present port, the USB one.
      tip = port->itemData(4, Qt::ToolTipRole).toString();
      QCOMPARE(port->currentText(), QString("Com1"));  // the setting is still what opens
      port->setCurrentIndex(4);
      Click(w, res::IDOK);
    });
    QCOMPARE(result, res::IDOK);
    QCOMPARE(items, (QStringList{"Com1", "Com2", "Com3", "Com4", QString::fromStdString(usb.name),
                                 "/dev/ttyAMA0"}));
    QCOMPARE(tip, QString("FT232R USB UART"));
    QCOMPARE(dlg.m_PortText, usb.name);
  }

  void enterInAComboBoxIsOk() {
    app::CSetPortDlg dlg;
    app::FillSetPortDlg(dlg, DefaultPortSettings());
    int result = Run(dlg, [](QWidget* w) {
      QLineEdit* edit = Combo(w, res::IDC_SPEED)->lineEdit();
      edit->setFocus();
      // With the old text selected, typing replaces it; otherwise 115200 would stay in the field
      // beside the 777.
      edit->selectAll();
      QTest::keyClicks(edit, QStringLiteral("777"));
      QTest::keyClick(edit, Qt::Key_Return);
    });
    QCOMPARE(result, res::IDOK);
    QCOMPARE(dlg.m_SpeedText, std::string("777"));
  }

  // One value below and one above the valid indexes, which are 0 and 1 for echo and end at 3 for
  // flow control.
  void radioOutOfRangeChecksNothing_data() {
    QTest::addColumn<int>("value");
    QTest::newRow("-1") << -1;
    QTest::newRow("7") << 7;
  }

  void radioOutOfRangeChecksNothing() {
    QFETCH(int, value);
    app::CSetPortDlg dlg;
    app::FillSetPortDlg(dlg, DefaultPortSettings());
    dlg.m_Echo = value;
    dlg.m_FlowControl = value;
    // Set to 0 only inside the lambda, so a dialog that was never inspected cannot pass as one
    // with nothing checked.
    int checked = -1;
    Run(dlg, [&](QWidget* w) {
      checked = 0;
      // One loop covers both groups, which relies on the radio ids being consecutive from the
      // first echo button to the last flow button.
      for (int id = res::IDC_ECHO_OFF; id <= res::IDC_FLOW_XON_RTS; ++id) {
        if (Radio(w, id)->isChecked()) ++checked;
      }
      Click(w, res::IDOK);
    });
    QCOMPARE(checked, 0);
    // OK stores what the buttons show, not what was put in: with none checked, a 7 comes back as
    // -1.
    QCOMPARE(dlg.m_Echo, -1);
    QCOMPARE(dlg.m_FlowControl, -1);
  }

  void checkedButtonsComeBackAsIndexes() {
    app::CSetPortDlg dlg;
    app::FillSetPortDlg(dlg, DefaultPortSettings());
    // Echo starts with no button checked and flow control with its first, so the clicks are tested
    // from both states.
    dlg.m_Echo = -1;
    Run(dlg, [](QWidget* w) {
      Radio(w, res::IDC_ECHO_ON)->click();
      Radio(w, res::IDC_FLOW_XON_RTS)->click();
      Click(w, res::IDOK);
    });
    QCOMPARE(dlg.m_Echo, 1);
    QCOMPARE(dlg.m_FlowControl, 3);
  }
};

// QTEST_MAIN supplies main and creates the application object before any slot runs; widgets cannot
// exist without it.
QTEST_MAIN(SetPortDlgTest)
#include "set_port_dlg_test.moc"
