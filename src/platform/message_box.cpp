#include "platform/message_box.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

#include "platform/ui_thread.h"

namespace vorn::platform {
namespace {

std::mutex g_lock;
MessageBoxShower g_shower;
std::vector<std::string> g_open;  // texts whose box is open or waiting to be shown

// False when a box with text is open or on its way already.
bool MarkOpen(const std::string& text, MessageBoxShower& shower) {
  std::lock_guard guard(g_lock);
  if (std::find(g_open.begin(), g_open.end(), text) != g_open.end()) return false;
  g_open.push_back(text);
  shower = g_shower;
  return true;
}

void MarkClosed(const std::string& text) {
  std::lock_guard guard(g_lock);
  g_open.erase(std::find(g_open.begin(), g_open.end(), text));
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
  MessageBoxShower shower;
  if (!MarkOpen(text, shower)) return;
  CallOnUiThread([&] {
    if (shower) {
      shower(text);
    } else {
      ShowOnStderr(text);
    }
  });
  MarkClosed(text);
}

}  // namespace vorn::platform
