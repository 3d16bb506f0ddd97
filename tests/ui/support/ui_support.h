#pragma once
// Helpers for the window tests: a temporary working directory, recorded message boxes,
// actions run once a modal window is up, and ptys linked as COMn.

#include <QTemporaryDir>
#include <QWidget>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/object_names.h"
#include "sim/pty_pair.h"

namespace vorn::uitest {

// Prepares the application for a test binary: the name "vorn", the Qt seams installed.
void InitTestApplication();

// The test runs in a fresh temporary directory, where config.ini and COMn live.
class WorkDir {
 public:
  WorkDir();
  ~WorkDir();
  QString Path() const { return dir_.path(); }
  std::string File(const std::string& name) const;

 private:
  QTemporaryDir dir_;
  QString previous_;
};

// Message boxes are recorded instead of shown, from any thread, while this lives.
class BoxRecorder {
 public:
  BoxRecorder();
  ~BoxRecorder();
  std::vector<std::string> Texts() const;

 private:
  mutable std::mutex lock_;
  std::vector<std::string> texts_;
};

// Dismisses every real message box as soon as it shows, recording its text.
class BoxDismisser {
 public:
  BoxDismisser();
  ~BoxDismisser();
  std::vector<std::string> Texts() const { return texts_; }

 private:
  std::vector<std::string> texts_;
  class QTimer* timer_;
};

// Polls every few milliseconds on the user-interface thread; runs action once when ready()
// holds, then stops. Works inside any modal loop.
void WhenReady(std::function<bool()> ready, std::function<void()> action);
// Runs action with the modal window whose object name is name, once it is shown.
void WhenModal(const QString& name, std::function<void(QWidget*)> action);
// Drops the look-outs whose moment never came, so that they cannot act in a later test.
void CancelLookouts();

// Processes events until done() holds or the limit runs out; returns done().
bool WaitFor(const std::function<bool()>& done,
             std::chrono::milliseconds limit = std::chrono::seconds(20));

// A pty pair whose near side is linked as ./COMn in the working directory; when no pty can
// be made, ok is false and ./COMn leads nowhere.
class LinkedPty {
 public:
  explicit LinkedPty(int n = 1);
  sim::PtyPair pty;
  bool ok = false;
};

// Links ./COMn to a path that does not exist, so opening COMn fails for certain.
void LinkMissingDevice(int n = 1);

// Writes a config.ini of seven lines in the working directory.
void WriteConfig(const std::vector<std::string>& lines);
std::vector<std::string> ReadLines(const std::string& path);

// A control of a window by its id.
template <class T>
T* ControlOf(QWidget* window, int id) {
  return window ? window->findChild<T*>(app::ControlObjectName(id)) : nullptr;
}

// Bytes of a file made for a download: a pattern that shows misplaced blocks.
std::vector<std::uint8_t> MakeFileBytes(std::size_t size, std::uint32_t seed);
std::string WriteFile(const std::string& name, const std::vector<std::uint8_t>& bytes);

}  // namespace vorn::uitest
