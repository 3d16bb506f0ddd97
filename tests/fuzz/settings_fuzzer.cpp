// Any config.ini contents: the reader keeps every text within 31 characters (the port text
// within kPortTextLimit and one more), on one line and without blanks around it, never reads past
// what the file holds, and whatever it read is saved and read back unchanged. Its files live in a
// private folder, removed at exit.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "os/os.h"
#include "settings/port_settings.h"
#include "support/temp_dir.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

using vorn::platform::IsSpace;

void CheckText(const std::string& text, std::size_t limit = 31) {
  Check(text.size() <= limit);
  Check(text.find('\n') == std::string::npos && text.find('\0') == std::string::npos);
  Check(text.empty() || (!IsSpace(text.front()) && !IsSpace(text.back())));
}

const vorn::testing_support::TempDir& Folder() {
  static const vorn::testing_support::TempDir folder;  // removed by its destructor at exit
  return folder;
}

bool SameItems(const vorn::PortSettings& a, const vorn::PortSettings& b) {
  return a.m_DataBitsText == b.m_DataBitsText && a.m_Echo == b.m_Echo &&
         a.m_FlowControl == b.m_FlowControl && a.m_ParityText == b.m_ParityText &&
         a.m_PortText == b.m_PortText && a.m_SpeedText == b.m_SpeedText &&
         a.m_StopBitsText == b.m_StopBitsText;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string input = Folder().File("input.ini");
  static const std::string saved = Folder().File("saved.ini");
  std::FILE* f = std::fopen(input.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  vorn::PortSettings s;
  Check(vorn::ReadSettingsFile(input, s).Ok());
  CheckText(s.m_DataBitsText);
  CheckText(s.m_ParityText);
  CheckText(s.m_PortText, vorn::kPortTextLimit + 1);
  CheckText(s.m_SpeedText);
  CheckText(s.m_StopBitsText);

  Check(vorn::SaveSettings(s, saved).Ok());
  vorn::PortSettings back;
  Check(vorn::ReadSettingsFile(saved, back).Ok());
  Check(SameItems(back, s));

  vorn::DeriveSettings(s);
  Check(s.m_PortNumber >= 0 && s.m_PortNumber <= vorn::kPortNumberMax);
  return 0;
}
