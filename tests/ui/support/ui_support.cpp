// Helpers for the window tests.
#include "support/ui_support.h"

#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "app/qt/qt_host.h"
#include "runtime/message_box.h"

namespace vorn::uitest {

void InitTestApplication() {
  QCoreApplication::setApplicationName(QStringLiteral("vorn"));
  app::InstallQtPlatform();
}

WorkDir::WorkDir() : previous_(QDir::currentPath()) {
  // A private folder, so ./COM1 is ours and /dev/ttyS0 is never opened.
  if (!dir_.isValid() || !QDir::setCurrent(dir_.path())) qFatal("no private working directory");
}

WorkDir::~WorkDir() {
  QDir::setCurrent(previous_);
}

std::string WorkDir::File(const std::string& name) const {
  return (dir_.path() + QLatin1Char('/') + QString::fromStdString(name)).toStdString();
}

BoxRecorder::BoxRecorder() {
  platform::SetMessageBoxShower([this](const std::string& text) {
    // Boxes can be asked for from worker threads, so writing and reading the list share one lock.
    std::lock_guard guard(lock_);
    texts_.push_back(text);
  });
}

BoxRecorder::~BoxRecorder() {
  // Puts the normal box back, since the recorder's lambda holds a pointer to this object.
  platform::SetMessageBoxShower(app::ShowWarningBox);
}

std::vector<std::string> BoxRecorder::Texts() const {
  std::lock_guard guard(lock_);
  return texts_;
}

BoxDismisser::BoxDismisser() : timer_(new QTimer) {
  platform::SetMessageBoxShower(app::ShowWarningBox);
  QObject::connect(timer_, &QTimer::timeout, [this] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    texts_.push_back(box->text().toStdString());
    box->button(QMessageBox::Ok)->click();
  });
  timer_->start(5);
}

BoxDismisser::~BoxDismisser() {
  delete timer_;
}

namespace {
// A lookout that has fired deletes itself, which turns its QPointer null; deleting that null later
// does nothing.
QList<QPointer<QTimer>> g_lookouts;
}  // namespace

void CancelLookouts() {
  for (const QPointer<QTimer>& timer : g_lookouts) delete timer.data();
  g_lookouts.clear();
}

void WhenReady(std::function<bool()> ready, std::function<void()> action) {
  auto* timer = new QTimer;
  g_lookouts.push_back(timer);
  QObject::connect(timer, &QTimer::timeout,
                   [timer, ready = std::move(ready), action = std::move(action)] {
                     if (!ready()) return;
                     // Stopped before the action, which may open another modal loop where the
                     // timer would fire again. The deletion is deferred because this lambda
                     // belongs to the timer's connection and is still running.
                     timer->stop();
                     timer->deleteLater();
                     action();
                   });
  timer->start(5);
}

void WhenModal(const QString& name, std::function<void(QWidget*)> action) {
  WhenReady(
      [name] {
        QWidget* modal = QApplication::activeModalWidget();
        return modal && modal->isVisible() && modal->objectName() == name;
      },
      [action = std::move(action)] { action(QApplication::activeModalWidget()); });
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  QElapsedTimer clock;
  clock.start();
  // The condition is tested before the clock, so one that already holds succeeds whatever the
  // limit. Events are processed between tests, which lets timers and calls from other threads go
  // through.
  while (!done()) {
    if (clock.elapsed() > limit.count()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    usleep(1000);
  }
  return true;
}

LinkedPty::LinkedPty(int n) {
  if (!pty.Create()) {
    LinkMissingDevice(n);  // a failed test, but never one that opens /dev/ttyS(n-1)
    return;
  }
  std::error_code error;
  std::filesystem::create_symlink(pty.NearPath(), "COM" + std::to_string(n), error);
  ok = !error;
}

void LinkMissingDevice(int n) {
  std::error_code error;
  // A symlink may point at nothing: COM1 then exists by name, but opening it fails.
  std::filesystem::create_symlink("/nonexistent/vorn-device", "COM" + std::to_string(n), error);
}

void WriteConfig(const std::vector<std::string>& lines) {
  std::ofstream out("config.ini", std::ios::trunc);
  for (const std::string& line : lines) out << line << '\n';
}

std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::uint8_t> MakeFileBytes(std::size_t size, std::uint32_t seed) {
  std::vector<std::uint8_t> bytes(size);
  std::uint32_t x = seed * 2654435761u + 1;
  for (std::uint8_t& b : bytes) {
    // Arithmetic wraps at 32 bits, so a seed gives the same bytes on each run. The top byte is
    // used because the low bits of such a generator repeat quickly. Seed 0 starts x at 1, and the
    // first byte is 60.
    x = x * 1664525u + 1013904223u;
    b = static_cast<std::uint8_t>(x >> 24);
  }
  return bytes;
}

std::string WriteFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // Absolute, so the path still holds if the working folder changes.
  return std::filesystem::absolute(name).string();
}

}  // namespace vorn::uitest
