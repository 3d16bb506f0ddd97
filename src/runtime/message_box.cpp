// The application's modal message box and its episodes.
#include "runtime/message_box.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

#include "runtime/ui_thread.h"

namespace vorn::platform {

namespace {

std::mutex g_lock;
MessageBoxShower g_shower;
using OpenBox = std::pair<const void*, std::string>;  // its source and text
std::vector<OpenBox> g_open;                          // boxes open or waiting to be shown
thread_local const void* t_source = nullptr;

// False when a box with text is open or on its way already.
bool MarkOpen(const OpenBox& box, MessageBoxShower& shower) {
  std::lock_guard guard(g_lock);
  if (std::find(g_open.begin(), g_open.end(), box) != g_open.end()) return false;
  g_open.push_back(box);
  shower = g_shower;
  return true;
}

void MarkClosed(const OpenBox& box) {
  std::lock_guard guard(g_lock);
  g_open.erase(std::find(g_open.begin(), g_open.end(), box));
}

void ShowOnStderr(const std::string& text) {
  std::fprintf(stderr, "vorn: %s\n", text.c_str());
}

}  // namespace

void SetMessageBoxShower(MessageBoxShower shower) {
  std::lock_guard guard(g_lock);
  g_shower = std::move(shower);
}

void AfxMessageBox(const std::string& text) {
  const OpenBox box{t_source, text};
  MessageBoxShower shower;
  if (!MarkOpen(box, shower)) return;
  CallOnUiThread([&] {
    MessageBoxSource asker(box.first);
    if (shower) {
      shower(text);
    } else {
      ShowOnStderr(text);
    }
  });
  MarkClosed(box);
}

MessageBoxSource::MessageBoxSource(const void* source) : previous_(t_source) {
  t_source = source;
}

MessageBoxSource::~MessageBoxSource() {
  t_source = previous_;
}

const void* MessageBoxSource::Current() {
  return t_source;
}

void BoxEpisode::Show(const std::string& text) {
  if (First(text)) AfxMessageBox(text);
}

bool BoxEpisode::First(const std::string& text) {
  if (std::find(m_Shown.begin(), m_Shown.end(), text) != m_Shown.end()) return false;
  m_Shown.push_back(text);  // before the box: what comes while it is open is this episode
  return true;
}

}  // namespace vorn::platform
