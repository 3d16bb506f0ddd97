#pragma once
// The application's modal message box with one OK button.

#include <functional>
#include <string>
#include <vector>

namespace vorn::platform {

// Shows text modally on the user-interface thread and returns when it is dismissed.
using MessageBoxShower = std::function<void(const std::string& text)>;

// Installs the box; an empty shower restores the default, which writes to standard error.
void SetMessageBoxShower(MessageBoxShower shower);

// Callable from any thread: the box is shown on the user-interface thread and the caller
// waits until it is dismissed. While a box with the same text from the same source is open or
// waiting to be shown, no second one is queued: the call returns at once.
void AfxMessageBox(const std::string& text);

// What a box speaks for, in a process that serves several ports at once: each port's threads
// name their port, so that the same text from two ports gives two boxes and the shower can
// tell them apart. Set on a thread for the object's lifetime; a thread started from it (a
// port's watcher) inherits it. The shower runs with the asker's source current, wherever it
// runs. Null, the default, is the one source of a process with a single port.
class MessageBoxSource {
 public:
  explicit MessageBoxSource(const void* source);
  ~MessageBoxSource();
  MessageBoxSource(const MessageBoxSource&) = delete;
  MessageBoxSource& operator=(const MessageBoxSource&) = delete;

  static const void* Current();

 private:
  const void* previous_;
};

// One box per episode: a caller that can meet the same failure many times in a row (a flood
// of unknown frames, a receive queue that stays full) shows each text once, until it ends the
// episode. Used by one thread at a time.
class BoxEpisode {
 public:
  // AfxMessageBox(text), unless text has had its box in this episode.
  void Show(const std::string& text);
  // True the first time text comes in this episode: a caller that tells someone else,
  // who shows the box, asks this.
  bool First(const std::string& text);
  // From here on each text shows its box again.
  void End() { m_Shown.clear(); }

 private:
  std::vector<std::string> m_Shown;
};

}  // namespace vorn::platform
