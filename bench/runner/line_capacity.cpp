// What a turnaround measured on a pty means on a real line.
#include "runner/line_capacity.h"

#include "os/os.h"

#ifdef VORN_BENCH_HAVE_RES
#include "res/dialog_template.h"
#include "res/resource_ids.h"
#endif

namespace vorn::bench {

// Converts port settings and a measured turnaround into figures for a real serial line. The result
// of BitsPerByte goes into ExchangeWireSeconds, and LineShare sets that wire time against the
// turnaround.
double BitsPerByte(const PortSettings& settings) {
  const double data = platform::DecimalPrefix(settings.m_DataBitsText);
  // An empty parity text counts as no parity; any text not starting with N adds a bit.
  const double parity = settings.m_ParityText.empty() || settings.m_ParityText[0] == 'N' ? 0 : 1;
  double stop = 1;
  if (settings.m_StopBitsText == "1.5") stop = 1.5;
  if (settings.m_StopBitsText == "2") stop = 2;
  return 1 + data + parity + stop;
}

double ExchangeWireSeconds(std::uint32_t speed, double bitsPerByte, std::uint32_t block) {
  // Blocks of 128 make 9 + 128 + 3 = 140 bytes, so 1400 bits at 10 per byte, or 0.146 s at 9600
  // bit/s.
  const double bytes = kRequestBytes + block + 3.0;
  return bytes * bitsPerByte / speed;
}

double LineShare(double wireSeconds, double turnaroundSeconds) {
  return wireSeconds / (wireSeconds + turnaroundSeconds);
}

std::vector<std::uint32_t> OfferedSpeeds() {
  std::vector<std::uint32_t> speeds;
#ifdef VORN_BENCH_HAVE_RES
  const res::DialogTemplate* dialog = res::FindDialogTemplate(res::IDD_SETPORT);
  if (!dialog) return speeds;
  for (const res::ControlTemplate& control : dialog->controls) {
    if (control.id != res::IDC_SPEED) continue;
    for (std::string_view item : control.items) {
      speeds.push_back(static_cast<std::uint32_t>(platform::DecimalPrefix(item)));
    }
  }
#endif
  return speeds;
}

}  // namespace vorn::bench
