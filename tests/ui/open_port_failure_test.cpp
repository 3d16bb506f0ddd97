// A port that does not open: the box says "Failed initializing port." and, below it, the
// device tried and the system's reason; the start-up's box is centred on the screen.
#include <unistd.h>

#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QtTest>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/qt/dialog_host_qt.h"
#include "app/vorn_dlg.h"
#include "os/uucp_lock_posix.h"
#include "res/resource_ids.h"
#include "serial/serial_port.h"
#include "support/ui_support.h"

using namespace vorn;
using Texts = std::vector<std::string>;

namespace {

// Refuses every open with one system error, as a driver that lacks the permission does.
class RefusingDriver final : public platform::SerialDriver {
 public:
  explicit RefusingDriver(int error) : error_(error) {}
  Result<std::unique_ptr<platform::SerialDevice>> Open(const std::string& name) override {
    return Error(Failure::kOpen, error_,
                 platform::DeviceOpenErrorText(error_, platform::DevicePathForName(name)));
  }

 private:
  int error_;
};

enum class Device { kRefused, kNoLink, kLinkToNowhere, kHeld, kPlainFile, kPty };

// What ./COM1 is while the main window starts.
struct Com1 {
  explicit Com1(Device kind) {
    if (kind == Device::kLinkToNowhere) uitest::LinkMissingDevice(1);
    if (kind == Device::kPlainFile) std::ofstream("COM1") << "not a terminal";
    if (kind == Device::kRefused || kind == Device::kHeld || kind == Device::kPty) {
      pty = std::make_unique<uitest::LinkedPty>(1);
    }
    if (kind == Device::kHeld) (void)holder.Open("COM1", 115200, 1, "8", "None", "1", 0, posting);
  }
  std::unique_ptr<uitest::LinkedPty> pty;
  PostingListener posting;
  CSerialPort holder;  // another program that has the device
};

const char* const kFailed = "Failed initializing port.\n";

}  // namespace

Q_DECLARE_METATYPE(Device)

class OpenPortFailureTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { uitest::InitTestApplication(); }
  void cleanup() { uitest::CancelLookouts(); }

  // In a reason, PTY stands for the pty's path; one that ends in GROUP is the start of the
  // text, which goes on with the pty's group and names the user.
  void boxSaysWhichDeviceAndWhy_data() {
    QTest::addColumn<Device>("device");
    QTest::addColumn<QString>("dataBits");
    QTest::addColumn<QString>("stopBits");
    QTest::addColumn<QString>("speed");
    QTest::addColumn<QString>("reason");
    QTest::newRow("permission denied")
        << Device::kRefused << "8"
        << "1"
        << "115200"
        << "cannot open COM1 (./COM1 -> PTY): Permission denied\nhint: PTY is owned by "
           "GROUP";  // the rest depends on the owner: the unit tests have it
    // The fake driver stands in for /dev/ttyS0, which is never opened here.
    QTest::newRow("missing device") << Device::kNoLink << "8"
                                    << "1"
                                    << "115200"
                                    << "cannot open COM1 (/dev/ttyS0): No such file or directory";
    QTest::newRow("link to nowhere")
        << Device::kLinkToNowhere << "8"
        << "1"
        << "115200"
        << "cannot open COM1 (./COM1 -> /nonexistent/vorn-device): no such device";
    QTest::newRow("device held")
        << Device::kHeld << "8"
        << "1"
        << "115200"
        << "cannot open COM1 (./COM1 -> PTY): it is in use by another program (pid PID)";
    QTest::newRow("not a terminal") << Device::kPlainFile << "8"
                                    << "1"
                                    << "115200"
                                    << "cannot open COM1 (./COM1): it is not a serial device";
    QTest::newRow("4 data bits")
        << Device::kPty << "4"
        << "1"
        << "115200"
        << "COM1 (./COM1 -> PTY) does not take the line settings: 115200 bit/s, 4 data bits, "
           "parity None, 1 stop bits\na line has 5 to 8 data bits";
    QTest::newRow("1.5 stop bits with 8 data bits")
        << Device::kPty << "8"
        << "1.5"
        << "115200"
        << "COM1 (./COM1 -> PTY) does not take the line settings: 115200 bit/s, 8 data bits, "
           "parity None, 1.5 stop bits\n1.5 stop bits go only with 5 data bits";
    // Such texts used to wrap at 32 bits and open the port at a speed nobody chose.
    QTest::newRow("speed -1") << Device::kPty << "8"
                              << "1"
                              << "-1"
                              << "cannot open COM1 (./COM1 -> PTY): the speed \"-1\" is no "
                                 "number from 1 to 2147483647 bit/s";
    QTest::newRow("speed 99999999999")
        << Device::kPty << "8"
        << "1"
        << "99999999999"
        << "cannot open COM1 (./COM1 -> PTY): the speed \"99999999999\" is no number from 1 to "
           "2147483647 bit/s";
  }

  void boxSaysWhichDeviceAndWhy() {
    QFETCH(Device, device);
    QFETCH(QString, dataBits);
    QFETCH(QString, stopBits);
    QFETCH(QString, speed);
    QFETCH(QString, reason);
    uitest::WorkDir dir;
    uitest::WriteConfig({dataBits.toStdString(), "0", "0", "None", "Com1", speed.toStdString(),
                         stopBits.toStdString()});
    Com1 com1(device);
    RefusingDriver refusing(device == Device::kRefused ? EACCES : ENOENT);
    const bool fake = device == Device::kRefused || device == Device::kNoLink;
    platform::SerialDriver& driver = fake ? refusing : platform::SystemSerialDriver();
    uitest::BoxRecorder boxes;
    app::CVornDlg dlg(driver, platform::DefaultThreadStarter());
    app::AfxSetMainWnd(&dlg);
    dlg.Create();  // start-up tries to connect
    qobject_cast<QPushButton*>(app::QtControl(dlg, res::IDC_INITIATE_PORT))
        ->click();  // and Connect
    dlg.DestroyWindow();
    app::AfxSetMainWnd(nullptr);

    if (com1.pty) reason.replace("PTY", QString::fromStdString(com1.pty->pty.NearPath()));
    // The holder here is this process, named by its lock file where the lock folder lets
    // it keep one.
    const bool locked = com1.pty && platform::UucpLockHolder(com1.pty->pty.NearPath()) > 0;
    reason.replace(" (pid PID)", locked ? QStringLiteral(" (pid %1)").arg(getpid()) : QString());
    const std::string text = kFailed + reason.toStdString();
    if (reason.endsWith("GROUP")) {
      const std::string start = text.substr(0, text.size() - 5);
      QCOMPARE(boxes.Texts().size(), std::size_t{2});
      for (const std::string& shown : boxes.Texts()) {
        QCOMPARE(shown.substr(0, start.size()), start);
        // A pty's group is tty, none to join: the owner and mode are told instead.
        QVERIFY(shown.find(", mode c") != std::string::npos);
      }
    } else {
      QCOMPARE(boxes.Texts(), (Texts{text, text}));
    }
    QCOMPARE(dlg.m_Connected, 0);
    QVERIFY(!dlg.m_Port.IsOpen());
  }

  // Before the main window is on screen the box has no window to sit over: it is centred on
  // the screen, not by the hidden window's corner. Once the window shows, it sits over it.
  void startUpBoxIsCentredOnTheScreen() {
    uitest::WorkDir dir;
    uitest::LinkMissingDevice(1);
    struct Seen {
      QPoint centre, screenCentre;
      QWidget* owner = nullptr;
    };
    Seen atStartUp, later;
    auto look = [](Seen& seen) {
      uitest::WhenReady(
          [] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            return box && box->isVisible();
          },
          [&seen] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            seen = {box->frameGeometry().center(), box->screen()->availableGeometry().center(),
                    box->parentWidget()};
            box->button(QMessageBox::Ok)->click();
          });
    };
    app::CVornDlg dlg;
    app::AfxSetMainWnd(&dlg);
    look(atStartUp);
    dlg.Create();
    QVERIFY(app::QtWindow(dlg)->isVisible());
    look(later);
    qobject_cast<QPushButton*>(app::QtControl(dlg, res::IDC_INITIATE_PORT))->click();
    const QPoint windowCentre = app::QtWindow(dlg)->frameGeometry().center();
    const bool overMain = later.owner == app::QtWindow(dlg);
    dlg.DestroyWindow();
    app::AfxSetMainWnd(nullptr);

    QVERIFY2((atStartUp.centre - atStartUp.screenCentre).manhattanLength() <= 4,
             qPrintable(QStringLiteral("box centred at %1,%2, screen at %3,%4")
                            .arg(atStartUp.centre.x())
                            .arg(atStartUp.centre.y())
                            .arg(atStartUp.screenCentre.x())
                            .arg(atStartUp.screenCentre.y())));
    QVERIFY(overMain);
    QVERIFY((later.centre - windowCentre).manhattanLength() <= 4);
  }
};

QTEST_MAIN(OpenPortFailureTest)
#include "open_port_failure_test.moc"
