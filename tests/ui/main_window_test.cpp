// The main window: start-up with and without a device, the connect toggle, the status box,
// the ways the run ends, the system menu, and the application's start-up order.
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QtTest>
#include <filesystem>
#include <fstream>

#include "app/object_names.h"
#include "app/qt/dialog_host_qt.h"
#include "app/vorn_app.h"
#include "app/vorn_dlg.h"
#include "messages.h"
#include "os/os.h"
#include "res/resource_ids.h"
#include "support/ui_support.h"

using namespace vorn;
using Texts = std::vector<std::string>;

namespace {

// Reads the control itself, so the tests check what the user sees and not a field of the dialog.
QString StatusText(app::CVornDlg& dlg) {
  return qobject_cast<QLineEdit*>(app::QtControl(dlg, res::IDC_STATUS))->text();
}

QString ToggleCaption(app::CVornDlg& dlg) {
  return qobject_cast<QPushButton*>(app::QtControl(dlg, res::IDC_INITIATE_PORT))->text();
}

// click() runs the handler before it returns, so the outcome can be checked on the next line.
void Toggle(app::CVornDlg& dlg) {
  qobject_cast<QPushButton*>(app::QtControl(dlg, res::IDC_INITIATE_PORT))->click();
}

// The main window as the application shows it, without its modal run.
struct ShownMain {
  ShownMain() {
    // An empty list keeps the ports offered independent of the machine the test runs on.
    dlg.m_ListPorts = [] { return std::vector<platform::SystemSerialPort>{}; };  // Com1 to Com4
    app::AfxSetMainWnd(&dlg);
    dlg.Create();
  }
  ~ShownMain() {
    // The window goes while the dialog is still registered as the main window; the pointer is then
    // cleared before dlg itself is destroyed.
    dlg.DestroyWindow();
    app::AfxSetMainWnd(nullptr);
  }
  app::CVornDlg dlg;
};

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { uitest::InitTestApplication(); }
  void cleanup() { uitest::CancelLookouts(); }

  void firstRunWithoutConfigOrDevice() {
    uitest::WorkDir dir;
    // COM1 is a link whose target does not exist, so opening it fails the same way on every
    // machine, and the box names both link and target.
    uitest::LinkMissingDevice(1);
    uitest::BoxRecorder boxes;
    ShownMain main;
    QCOMPARE(boxes.Texts(), (Texts{"Failed initializing port.\ncannot open COM1 (./COM1 -> "
                                   "/nonexistent/vorn-device): no such device"}));
    QCOMPARE(StatusText(main.dlg), QStringLiteral("Offline"));
    QCOMPARE(ToggleCaption(main.dlg), QStringLiteral("Connect"));
    QCOMPARE(main.dlg.m_Connected, 0);
    QCOMPARE(uitest::ReadLines("config.ini"),
             (Texts{"8", "0", "0", "None", "Com1", "115200", "1"}));
    QCOMPARE(g_hMainWnd.load(), main.dlg.GetSafeHwnd());
    QCOMPARE(main.dlg.m_Download.m_State.m_BytesSent, 0u);
  }

  // A port number of two digits opens its own link, not COM1's; a port text that is an
  // absolute path opens that device as it stands, even with no number in it.
  void portTextsByNumberAndByPath() {
    uitest::WorkDir dir;
    // COM1 leads nowhere, so a "Com12" cut down to its first digit would fail to open and show a
    // box, which the last check would catch.
    uitest::LinkMissingDevice(1);
    uitest::LinkedPty com12(12);
    QVERIFY(com12.ok);
    uitest::WriteConfig({"8", "0", "0", "None", "Com12", "115200", "1"});
    uitest::BoxRecorder boxes;
    {
      // The block ends the first window, and with it its hold on the pty, before the second window
      // opens the same device by path.
      ShownMain main;
      QCOMPARE(main.dlg.m_Settings.m_PortNumber, 12);
      QCOMPARE(main.dlg.m_Port.PortName(), std::string("COM12"));
      QCOMPARE(StatusText(main.dlg), QStringLiteral("Online"));
    }
    const std::string path = com12.pty.NearPath();
    uitest::WriteConfig({"8", "0", "0", "None", path, "115200", "1"});
    {
      ShownMain main;
      // Number 0 is no hindrance here because the text is an absolute path; the plain text "Port"
      // with number 0 is turned away in a later test.
      QCOMPARE(main.dlg.m_Settings.m_PortNumber, 0);
      QCOMPARE(main.dlg.m_Port.PortName(), path);
      QCOMPARE(StatusText(main.dlg), QStringLiteral("Online"));
    }
    QCOMPARE(boxes.Texts(), Texts{});
  }

  // config.ini that cannot be written is told once, naming the file and the reason; the
  // settings hold for the run all the same.
  void unwritableSettingsAreToldOnce() {
    uitest::WorkDir dir;
    uitest::LinkMissingDevice(1);
    // A directory in the file's place makes the write fail whatever rights the user has;
    // permission bits would not stop root.
    QVERIFY(std::filesystem::create_directory("config.ini"));
    uitest::BoxRecorder boxes;
    ShownMain main;
    // The message gives the full path, so it is built from the folder the test runs in.
    const std::string file = (std::filesystem::current_path() / "config.ini").string();
    QCOMPARE(boxes.Texts(),
             (Texts{"The settings cannot be saved.\ncannot write " + file + ": Is a directory",
                    "Failed initializing port.\ncannot open COM1 (./COM1 -> "
                    "/nonexistent/vorn-device): no such device"}));
    // OK stores the settings again, and that write fails like the first one. The count of two
    // boxes below shows that the failure is not told a second time.
    uitest::WhenModal(app::DialogObjectName(res::IDD_SETPORT),
                      [](QWidget* w) { uitest::ControlOf<QPushButton>(w, res::IDOK)->click(); });
    qobject_cast<QPushButton*>(app::QtControl(main.dlg, res::IDC_PORT_SETTING))->click();
    QCOMPARE(boxes.Texts().size(), std::size_t{2});  // not again
    QCOMPARE(main.dlg.m_Settings.m_PortText, std::string("Com1"));
  }

  void portTextWithoutNumberAsksForSetUp() {
    uitest::WorkDir dir;
    uitest::WriteConfig({"8", "0", "0", "None", "Port", "115200", "1"});
    uitest::BoxRecorder boxes;
    ShownMain main;
    QCOMPARE(main.dlg.m_Settings.m_PortNumber, 0);
    // This is the only box: without a port number or a path no open is tried, so no device error
    // follows.
    QCOMPARE(boxes.Texts(), (Texts{"Please set up the port first."}));
    QCOMPARE(StatusText(main.dlg), QStringLiteral("Offline"));
    Toggle(main.dlg);  // every Connect asks again and stays Offline
    QCOMPARE(boxes.Texts().size(), std::size_t{2});
    QCOMPARE(boxes.Texts().back(), std::string("Please set up the port first."));
    QCOMPARE(ToggleCaption(main.dlg), QStringLiteral("Connect"));
  }

  void ptyAsCom1ComesUpOnlineAndToggles() {
    uitest::WorkDir dir;
    uitest::LinkedPty line(1);
    QVERIFY(line.ok);
    uitest::BoxRecorder boxes;
    ShownMain main;
    QCOMPARE(boxes.Texts(), Texts{});
    QCOMPARE(StatusText(main.dlg), QStringLiteral("Online"));
    QCOMPARE(ToggleCaption(main.dlg), QStringLiteral("Disconnect"));
    QVERIFY(main.dlg.m_Port.IsOpen());
    QCOMPARE(main.dlg.m_Port.PortName(), std::string("COM1"));

    // The first click closes the port and the second opens the same device again, so the status,
    // the caption and the port must change together both ways.
    Toggle(main.dlg);
    QCOMPARE(StatusText(main.dlg), QStringLiteral("Offline"));
    QCOMPARE(ToggleCaption(main.dlg), QStringLiteral("Connect"));
    QVERIFY(!main.dlg.m_Port.IsOpen());

    Toggle(main.dlg);
    QCOMPARE(StatusText(main.dlg), QStringLiteral("Online"));
    QCOMPARE(ToggleCaption(main.dlg), QStringLiteral("Disconnect"));
    QCOMPARE(boxes.Texts(), Texts{});  // neither way shows a message
  }

  void typedStatusIsReplacedAtTheNextRefresh() {
    uitest::WorkDir dir;
    uitest::LinkMissingDevice(1);
    uitest::BoxRecorder boxes;
    ShownMain main;
    auto* status = qobject_cast<QLineEdit*>(app::QtControl(main.dlg, res::IDC_STATUS));
    QTest::keyClicks(status, QStringLiteral("typed"));
    // This connect fails, so the state is Offline before and after. The typed text must be
    // replaced even though the state has not changed.
    Toggle(main.dlg);
    QCOMPARE(status->text(), QStringLiteral("Offline"));
  }

  void portSettingWhileOnlineAppliesAtTheNextConnect() {
    uitest::WorkDir dir;
    // Both devices exist, so the port name alone tells which settings a connect has used.
    uitest::LinkedPty com1(1), com2(2);
    QVERIFY(com1.ok && com2.ok);
    uitest::BoxRecorder boxes;
    ShownMain main;
    QCOMPARE(main.dlg.m_Port.PortName(), std::string("COM1"));

    uitest::WhenModal(app::DialogObjectName(res::IDD_SETPORT), [](QWidget* w) {
      // The list holds Com1 to Com4, so index 1 is Com2. The speed is typed rather than picked,
      // which sends it through the edit text.
      uitest::ControlOf<QComboBox>(w, res::IDC_PORT)->setCurrentIndex(1);
      uitest::ControlOf<QComboBox>(w, res::IDC_SPEED)->setEditText(QStringLiteral("9600"));
      uitest::ControlOf<QPushButton>(w, res::IDOK)->click();
    });
    qobject_cast<QPushButton*>(app::QtControl(main.dlg, res::IDC_PORT_SETTING))->click();

    QCOMPARE(main.dlg.m_Settings.m_PortNumber, 2);
    QCOMPARE(main.dlg.m_Settings.m_BaudRate, 9600);
    QCOMPARE(uitest::ReadLines("config.ini"), (Texts{"8", "0", "0", "None", "Com2", "9600", "1"}));
    QCOMPARE(StatusText(main.dlg), QStringLiteral("Online"));
    QCOMPARE(main.dlg.m_Port.PortName(), std::string("COM1"));  // kept as it was opened

    // The first click disconnects COM1, the second connects with the stored settings and so
    // reaches COM2.
    Toggle(main.dlg);
    Toggle(main.dlg);
    QCOMPARE(StatusText(main.dlg), QStringLiteral("Online"));
    QCOMPARE(main.dlg.m_Port.PortName(), std::string("COM2"));
    QCOMPARE(boxes.Texts(), Texts{});
  }

  void portSettingCancelLeavesConfigUntouched() {
    uitest::WorkDir dir;
    uitest::LinkMissingDevice(1);
    uitest::BoxRecorder boxes;
    ShownMain main;
    auto before = std::filesystem::last_write_time("config.ini");
    // Set back an hour so that a rewrite shows even where the clock of the file system is coarse.
    // The time is then read again, because the file system may round what it was given.
    std::filesystem::last_write_time("config.ini", before - std::chrono::hours(1));
    before = std::filesystem::last_write_time("config.ini");
    uitest::WhenModal(app::DialogObjectName(res::IDD_SETPORT), [](QWidget* w) {
      // A changed choice gives Cancel something to throw away; without it the test would pass even
      // if Escape stored the dialog's contents.
      uitest::ControlOf<QComboBox>(w, res::IDC_PORT)->setCurrentIndex(2);
      QTest::keyClick(w, Qt::Key_Escape);
    });
    main.dlg.OnPortSetting();
    QCOMPARE(std::filesystem::last_write_time("config.ini"), before);
    QCOMPARE(main.dlg.m_Settings.m_PortText, std::string("Com1"));
  }

  // Texts that are no list item's start, one not valid UTF-8 among them, come back from the
  // dialog as the bytes they were, and config.ini is written again as it was.
  void portSettingOkWithoutChangesRewritesTheSameBytes() {
    uitest::WorkDir dir;
    uitest::LinkMissingDevice(1);
    // "8 bits" and "9600 baud" begin with a list item but go on past it, and \xe9\xff is not valid
    // UTF-8. A text matched to its nearest item or converted to Unicode and back would change
    // these bytes.
    const std::string file = "8 bits\n0\n1\nN\xe9\xff\nCom1\n9600 baud\n1\n";
    // Binary mode keeps the line ends as given, and the temporary stream is closed at the end of
    // the statement, before the window reads the file.
    std::ofstream("config.ini", std::ios::binary) << file;
    uitest::BoxRecorder boxes;
    ShownMain main;
    QCOMPARE(main.dlg.m_Settings.m_ParityText, std::string("N\xe9\xff"));
    uitest::WhenModal(app::DialogObjectName(res::IDD_SETPORT),
                      [](QWidget* w) { uitest::ControlOf<QPushButton>(w, res::IDOK)->click(); });
    main.dlg.OnPortSetting();
    std::ifstream in("config.ini", std::ios::binary);
    // Compares the raw bytes of the whole file, line ends included.
    QCOMPARE(std::string(std::istreambuf_iterator<char>(in), {}), file);
    QCOMPARE(main.dlg.m_Settings.m_ParityText, std::string("N\xe9\xff"));
  }

  // An empty text used to come back as the list's first item (parity Even, speed 110).
  void portSettingOkWithoutChangesKeepsEmptyTexts() {
    uitest::WorkDir dir;
    uitest::LinkMissingDevice(1);
    uitest::BoxRecorder boxes;
    ShownMain main;
    PortSettings& s = main.dlg.m_Settings;
    s.m_SpeedText = s.m_StopBitsText = s.m_ParityText = s.m_DataBitsText = "";
    uitest::WhenModal(app::DialogObjectName(res::IDD_SETPORT),
                      [](QWidget* w) { uitest::ControlOf<QPushButton>(w, res::IDOK)->click(); });
    main.dlg.OnPortSetting();
    QCOMPARE(uitest::ReadLines("config.ini"), (Texts{"", "0", "0", "", "Com1", "", ""}));
  }

  // The number in "how" selects the branch in the test body, so rows and branches must be kept in
  // step. Enter on the status box is the one way that ends with IDOK.
  void runEndsByEveryWay_data() {
    QTest::addColumn<int>("how");
    QTest::addColumn<int>("result");
    QTest::newRow("Exit") << 0 << res::IDCANCEL;
    QTest::newRow("Escape") << 1 << res::IDCANCEL;
    QTest::newRow("close box") << 2 << res::IDCANCEL;
    QTest::newRow("Enter on the status box") << 3 << res::IDOK;
    QTest::newRow("system menu Close") << 4 << res::IDCANCEL;
  }

  void runEndsByEveryWay() {
    QFETCH(int, how);
    QFETCH(int, result);
    uitest::WorkDir dir;
    uitest::LinkedPty line(1);
    uitest::BoxRecorder boxes;
    // DoModal creates and removes the window itself, so ShownMain, which calls Create, is not used
    // here.
    app::CVornDlg dlg;
    app::AfxSetMainWnd(&dlg);
    bool wasOpen = false;
    // Must be set up before DoModal, which does not return until one of these ways has ended the
    // run.
    uitest::WhenModal(app::DialogObjectName(res::IDD_VORN_DIALOG), [&](QWidget* w) {
      // Read before the window is told to close. The check after the run then shows both that the
      // port was open and that this function ran at all.
      wasOpen = dlg.m_Port.IsOpen();
      if (how == 0) uitest::ControlOf<QPushButton>(w, res::IDCANCEL)->click();
      if (how == 1) QTest::keyClick(w, Qt::Key_Escape);
      if (how == 2) w->close();
      if (how == 3) {
        auto* status = uitest::ControlOf<QLineEdit>(w, res::IDC_STATUS);
        status->setFocus();
        QTest::keyClick(status, Qt::Key_Return);
      }
      if (how == 4) dlg.OnSysCommand(app::SC_CLOSE, 0);
    });
    QCOMPARE(dlg.DoModal(), result);
    app::AfxSetMainWnd(nullptr);
    QVERIFY(wasOpen);
  }

  void systemMenuOffersCloseAndAbout_data() {
    QTest::addColumn<int>("how");
    QTest::newRow("right button") << 0;
    QTest::newRow("Menu key") << 1;
    QTest::newRow("Shift+F10") << 2;
  }

  void systemMenuOffersCloseAndAbout() {
    QFETCH(int, how);
    uitest::WorkDir dir;
    uitest::LinkMissingDevice(1);
    uitest::BoxRecorder boxes;
    ShownMain main;
    QStringList items;
    // Set up first because the menu holds up the event that opened it. Closing the menu here lets
    // the test go on, with the items already collected.
    uitest::WhenReady([] { return QApplication::activePopupWidget() != nullptr; },
                      [&] {
                        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                        for (QAction* a : menu->actions()) {
                          items << (a->isSeparator() ? QStringLiteral("-") : a->text());
                        }
                        menu->close();
                      });
    QWidget* w = app::QtWindow(main.dlg);
    if (how == 0) {
      // Sent straight to the window with a matching global position; sendEvent delivers it before
      // it returns.
      QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), w->mapToGlobal(QPoint(5, 5)));
      QApplication::sendEvent(w, &event);
    }
    if (how == 1) {  // the window system turns the Menu key into this event
      QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(5, 5),
                              w->mapToGlobal(QPoint(5, 5)));
      // Goes to the control with the focus, as a real key press would, so the menu must also
      // appear when a child control has the focus.
      QApplication::sendEvent(w->focusWidget() ? w->focusWidget() : w, &event);
    }
    if (how == 2) QTest::keyClick(w, Qt::Key_F10, Qt::ShiftModifier);
    QCOMPARE(items, (QStringList{"Close", "-", "&About vorn..."}));
  }

  // The low four bits of a system command do not count: 0x0010, 0x0011 and 0x001F all become
  // 0x0010 when masked with 0xFFF0.
  void aboutOpensForEveryLowNibble_data() {
    QTest::addColumn<unsigned>("command");
    QTest::newRow("0x0010") << 0x0010u;
    QTest::newRow("0x0011") << 0x0011u;
    QTest::newRow("0x001F") << 0x001Fu;
  }

  void aboutOpensForEveryLowNibble() {
    QFETCH(unsigned, command);
    uitest::WorkDir dir;
    uitest::LinkedPty line(1);
    uitest::BoxRecorder boxes;
    ShownMain main;
    QString caption;
    uitest::WhenModal(app::DialogObjectName(res::IDD_ABOUTBOX), [&](QWidget* w) {
      caption = w->windowTitle();
      uitest::ControlOf<QPushButton>(w, res::IDOK)->click();
    });
    main.dlg.OnSysCommand(command, 0);
    // Still empty if no About box came up, so this also checks that it opened.
    QCOMPARE(caption, QStringLiteral("About vorn"));
    QCOMPARE(StatusText(main.dlg), QStringLiteral("Online"));  // the same state afterwards
  }

  void otherSystemCommandsOpenNoAbout() {
    uitest::WorkDir dir;
    uitest::LinkMissingDevice(1);
    uitest::BoxRecorder boxes;
    ShownMain main;
    // 0x0020 and 0x0000 lie on either side of 0x0010 and differ from it above the low four bits,
    // so neither may count as About.
    main.dlg.OnSysCommand(0x0020, 0);
    main.dlg.OnSysCommand(0x0000, 0);
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    QVERIFY(app::QtWindow(main.dlg)->isVisible());
  }

  // The menu starts with one item. An empty text leaves it at 1, with no stray separator; a real
  // text adds a separator and the item, 1 + 2 = 3.
  void emptyAboutTextAddsNothing() {
    app::SystemMenu menu;
    app::AddAboutItem(menu, "");
    QCOMPARE(menu.Items().size(), std::size_t{1});
    app::AddAboutItem(menu, "&About vorn...");
    QCOMPARE(menu.Items().size(), std::size_t{3});
    QVERIFY(menu.Items()[1].separator);
    QCOMPARE(menu.Items()[2].command, app::IDM_ABOUTBOX);
  }

  void socketFailureEndsBeforeAnyWindow() {
    uitest::WorkDir dir;
    uitest::BoxRecorder boxes;
    app::SetSocketStartup([] { return false; });
    app::CVornApp theApp;
    // InitInstance also returns false after a normal run, as the next test shows, so the box and
    // the absent config.ini are what prove the early end.
    QVERIFY(!theApp.InitInstance());
    // Put back because the next test starts the application for real.
    app::SetSocketStartup(nullptr);
    QCOMPARE(boxes.Texts(), (Texts{"Windows sockets initialization failed."}));
    // The main window's start-up would have created config.ini.
    QVERIFY(!std::filesystem::exists("config.ini"));
    QVERIFY(app::AfxGetMainWnd() == nullptr);
  }

  void applicationRunsTheMainWindowAndClosesThePort() {
    uitest::WorkDir dir;
    uitest::LinkedPty line(1);
    uitest::BoxRecorder boxes;
    app::CVornApp theApp;
    bool online = false;
    uitest::WhenModal(app::DialogObjectName(res::IDD_VORN_DIALOG), [&](QWidget* w) {
      // Read while the window is up; by the time InitInstance returns it is gone.
      online = uitest::ControlOf<QLineEdit>(w, res::IDC_STATUS)->text() == "Online";
      QTest::keyClick(w, Qt::Key_Escape);
    });
    // InitInstance runs the whole modal dialog, so false here means the run is over and no message
    // loop is to follow, not that start-up failed.
    QVERIFY(!theApp.InitInstance());
    QVERIFY(online);
    QVERIFY(app::AfxGetMainWnd() == nullptr);
    // The port was closed on the way out, so the device can be opened again at once.
    CSerialPort again;
    PostingListener posting;
    // A device still held by another CSerialPort is refused as in use, so a successful open shows
    // that the main window's port let go of it.
    QVERIFY(again.Open("COM1", 115200, 1, "8", "None", "1", 0, posting));
  }
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
