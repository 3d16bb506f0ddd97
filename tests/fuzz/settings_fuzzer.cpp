// Any config.ini contents: the reader keeps every text within 31 characters and without
// white space, and never reads past what the file holds.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "settings/port_settings.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckText(const std::string& text) {
  Check(!text.empty() && text.size() <= 31);
  for (char c : text) Check(c != ' ' && c != '\n' && c != '\t' && c != '\r');
}

const std::string& FilePath() {
  static const std::string path = "/tmp/vorn-settings-fuzz-" + std::to_string(getpid()) + ".ini";
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(FilePath().c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  vorn::PortSettings s;
  Check(vorn::ReadSettingsFile(FilePath(), s));
  CheckText(s.m_DataBitsText);
  CheckText(s.m_ParityText);
  CheckText(s.m_PortText);
  CheckText(s.m_SpeedText);
  CheckText(s.m_StopBitsText);
  vorn::DeriveSettings(s);
  Check(s.m_PortNumber >= 0 && s.m_PortNumber <= 4);
  return 0;
}
