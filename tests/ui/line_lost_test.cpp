// The line goes while a box of the request handling is open: the rest of that batch is
// still served before the port is closed, and the loss is told once, after it.
#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QtTest>
#include <condition_variable>
#include <mutex>

#include "app/object_names.h"
#include "app/qt/dialog_host_qt.h"
#include "app/qt/qt_host.h"
#include "app/vorn_dlg.h"
#include "download/frame_assembler.h"
#include "res/resource_ids.h"
#include "runtime/file_chooser.h"
#include "runtime/message_box.h"
#include "support/ui_support.h"

using namespace vorn;
using platform::BYTE;
using platform::DWORD;
using Texts = std::vector<std::string>;

namespace {

// What the line carries, shared by the test and the device the port owns (it goes at Close).
struct Line {
  // Held for every access to the fields below while the device is in use, and for the device's own
  // mask_, so one condition variable serves all reasons to wake.
  std::mutex lock;
  std::condition_variable changed;
  std::vector<BYTE> incoming;
  bool hungUp = false;
  int failedWaits = 0;
  std::vector<BYTE> written;

  // The bytes arrive, then the far side hangs up.
  void ArriveThenHangUp(std::vector<BYTE> bytes) {
    // Bytes and hang-up are set under one lock, so a waiter cannot see the hang-up without the
    // bytes that came before it.
    std::lock_guard g(lock);
    incoming = std::move(bytes);
    hungUp = true;
    changed.notify_all();
  }
  int FailedWaits() {
    std::lock_guard g(lock);
    return failedWaits;
  }
};

class ScriptedDevice final : public platform::SerialDevice {
 public:
  explicit ScriptedDevice(Line& line) : line_(line) {}
  // A mask of 0 ends a pending WaitCommEvent, so the notify is needed: without it a thread waiting
  // on a quiet line would sleep on.
  bool SetCommMask(DWORD mask) override {
    std::lock_guard g(line_.lock);
    mask_ = mask;
    line_.changed.notify_all();
    return true;
  }
  bool SetupComm(DWORD, DWORD) override { return true; }
  bool PurgeComm(DWORD) override { return true; }
  bool SetCommTimeouts(const platform::COMMTIMEOUTS&) override { return true; }
  bool GetCommState(platform::DCB&) override { return true; }
  bool SetCommState(const platform::DCB&) override { return true; }
  bool WaitCommEvent(DWORD& mask) override {
    std::unique_lock g(line_.lock);
    mask = 0;
    line_.changed.wait(g, [&] { return mask_ == 0 || !line_.incoming.empty() || line_.hungUp; });
    // A wait ended by mask 0 succeeds with no event and is not counted as failed; the test's count
    // rises through the hang-up alone.
    if (mask_ == 0) return true;
    // Waiting bytes go before the hang-up: a wait fails only once the queue has been read empty.
    if (!line_.incoming.empty()) {
      mask = platform::EV_RXCHAR;
      return true;
    }
    ++line_.failedWaits;
    return false;
  }
  DWORD BytesWaiting() override {
    std::lock_guard g(line_.lock);
    return static_cast<DWORD>(line_.incoming.size());
  }
  bool ReadFile(BYTE* buffer, DWORD size, DWORD& read) override {
    std::lock_guard g(line_.lock);
    // Takes what is there, up to size, and leaves the rest for the next call; an empty queue gives
    // read = 0 and still succeeds.
    read = std::min<DWORD>(size, static_cast<DWORD>(line_.incoming.size()));
    std::copy_n(line_.incoming.begin(), read, buffer);
    line_.incoming.erase(line_.incoming.begin(), line_.incoming.begin() + read);
    return true;
  }
  bool WriteFile(const BYTE* buffer, DWORD size, DWORD& written,
                 const platform::KeepWaiting&) override {
    std::lock_guard g(line_.lock);
    // Appends, so the test compares the whole output however many writes it was split into.
    line_.written.insert(line_.written.end(), buffer, buffer + size);
    written = size;
    return true;
  }

 private:
  // Only a reference: the Line must outlive the device, and what was written stays readable after
  // the port has destroyed it.
  Line& line_;
  DWORD mask_ = 0;
};

class ScriptedDriver final : public platform::SerialDriver {
 public:
  explicit ScriptedDriver(Line& line) : line_(line) {}
  Result<std::unique_ptr<platform::SerialDevice>> Open(const std::string&) override {
    return std::unique_ptr<platform::SerialDevice>(std::make_unique<ScriptedDevice>(line_));
  }

 private:
  Line& line_;
};

}  // namespace

class LineLostTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { uitest::InitTestApplication(); }
  void cleanup() { uitest::CancelLookouts(); }

  void restOfTheBatchIsServedBeforeThePortCloses() {
    uitest::WorkDir dir;
    // Declared before the driver and the dialog, which makes it the last of the three to be
    // destroyed.
    Line line;
    ScriptedDriver driver(line);
    app::CVornDlg dlg(driver, platform::DefaultThreadStarter());
    {
      uitest::BoxRecorder quiet;
      app::AfxSetMainWnd(&dlg);
      dlg.Create();
    }
    QCOMPARE(dlg.m_Connected, 1);

    // The "Ooops" box, a real one, stays open until the watcher has told the loss (it has
    // once a second wait failed) or the port has closed.
    Texts boxes;
    platform::SetMessageBoxShower([&](const std::string& text) {
      // Noted before the box opens, so the order in boxes is the order of the calls. Other texts
      // return at once, with no real box to click away.
      boxes.push_back(text);
      if (text != "Ooops") return;
      // Set up before ShowWarningBox, which does not return until the box is closed. The test on
      // the port keeps the box from staying open for good if the port closes first.
      uitest::WhenReady([&] { return line.FailedWaits() >= 2 || !dlg.m_Port.IsOpen(); },
                        [] {
                          auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                          if (box) box->button(QMessageBox::Ok)->click();
                        });
      app::ShowWarningBox(text);
    });

    const std::vector<std::uint8_t> file = uitest::MakeFileBytes(64, 5);
    const std::string path = uitest::WriteFile("file.bin", file);
    platform::SetFileChooser([path](const platform::OpenFileRequest&) { return path; });
    // Two frames in one arrival: three bytes that raise the "Ooops" box, then a block request that
    // is still unserved while the box is open.
    std::vector<BYTE> batch(3 + kBlockRequestSize);
    batch[0] = STX;
    batch[1] = CMD_OOPS;
    batch[2] = ETX;
    // Asks for 16 bytes from offset 8, as the expected reply below shows.
    RequestFrame{16, 8}.ToBlockRequest(&batch[3]);
    // The bytes arrive once the download dialog is up, so both frames and the hang-up fall within
    // the download.
    uitest::WhenModal(app::DialogObjectName(res::IDD_DOWNLOAD),
                      [&](QWidget*) { line.ArriveThenHangUp(batch); });
    dlg.OnDownload();  // ends when the loss is handled
    platform::SetFileChooser(nullptr);
    // The test's shower refers to locals of this function, so it is replaced before they go.
    platform::SetMessageBoxShower(app::ShowWarningBox);

    // 19 bytes: STX at 0, the command at 1, file bytes 8 to 23 at 2 to 17, ETX at 18.
    std::vector<BYTE> reply(16 + 3);
    reply[0] = STX;
    reply[1] = CMD_READ_BLOCK;
    std::copy_n(file.begin() + 8, 16, reply.begin() + 2);
    reply[18] = ETX;
    // Equality also shows that the "Ooops" frame itself got no answer.
    QCOMPARE(line.written, reply);
    // 16 counts the bytes sent, not the place reached in the file, which would be 8 + 16 = 24.
    QCOMPARE(boxes, (Texts{"Ooops",
                           "Lost the connection to COM1.\nThe download stopped at 16 of 64 "
                           "bytes."}));
    QCOMPARE(dlg.m_Connected, 0);
    QVERIFY(!dlg.m_Port.IsOpen());
    QCOMPARE(qobject_cast<QLineEdit*>(app::QtControl(dlg, res::IDC_STATUS))->text(),
             QStringLiteral("Offline"));
    dlg.DestroyWindow();
    app::AfxSetMainWnd(nullptr);
  }
};

QTEST_MAIN(LineLostTest)
#include "line_lost_test.moc"
