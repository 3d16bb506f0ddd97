#include "platform/message_box.h"

#include <cstdio>
#include <mutex>

#include "platform/ui_thread.h"

namespace vorn::platform {
namespace {

std::mutex g_lock;
MessageBoxShower g_shower;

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
  {
    std::lock_guard guard(g_lock);
    shower = g_shower;
  }
  CallOnUiThread([&] {
    if (shower) {
      shower(text);
    } else {
      ShowOnStderr(text);
    }
  });
}

}  // namespace vorn::platform
