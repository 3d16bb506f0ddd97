/*
 * Opens the serial line for serving and, when waiting is on, tries again for as long as the device
 * is absent. Open and Reopen both end in OpenOrWait, which loops between an attempt and a pause of
 * deviceWait_; an empty optional from it means the port is open, a value is the exit to end with.
 * Reopen pauses once before its first attempt, while Open tries at once.
 */
#include "serve/serve_wait.h"

#include <filesystem>

#include "serial/open_failure_text.h"

namespace vorn::tools {

namespace {

// "DEVICE" or, when it is a link, "DEVICE (now /dev/ttyUSB1)": where it leads this time.
std::string NameAndNode(const std::string& device) {
  namespace fs = std::filesystem;
  const std::string path = platform::DevicePathForName(device);
  std::error_code error;
  if (!fs::is_symlink(path, error)) return device;
  // The link can vanish between the two calls; error is then set and the plain name is used.
  const fs::path node = fs::canonical(path, error);
  return error ? device : device + " (now " + node.string() + ")";
}

// The only kind of failure that OpenOrWait waits out; any other is reported and ends serving even
// with wait_ on.
bool Missing(const CSerialPort& port) {
  return port.LastOpenFailure() == OpenFailure::kDevice && DeviceMissingError(port.LastOpenError());
}

}  // namespace

bool OpenServeLine(CSerialPort& port, const ServeLine& line) {
  const PortSettings& s = line.settings;
  return port.Open(line.device, static_cast<platform::DWORD>(s.m_BaudRate), line.portNumber,
                   s.m_DataBitsText, s.m_ParityText, s.m_StopBitsText, s.m_FlowControl);
}

ServePortOpener::ServePortOpener(bool wait, const std::atomic<bool>* interrupted,
                                 std::unique_ptr<DeviceEvents> events, DeviceWaitTiming timing)
    : wait_(wait),
      interrupted_(interrupted),
      events_(wait && !events ? SystemDeviceEvents() : std::move(events)) {
  // Without wait_ this stays empty, so each use of deviceWait_ has to come after a check of wait_.
  if (wait_) deviceWait_.emplace(*events_, timing);
}

std::optional<ServeExit> ServePortOpener::Open(CSerialPort& port, const ServeLine& line,
                                               ProgressLine& progress) {
  return OpenOrWait(port, line, progress, false);
}

bool ServePortOpener::Reopen(CSerialPort& port, const ServeLine& line, ProgressLine& progress,
                             std::optional<ServeExit>& exit) {
  // exit stays untouched here, so false with an empty exit tells the caller that no reopening was
  // tried.
  if (!wait_) return false;
  port.Close();
  progress.Error(line.device + " hung up; waiting for it to come back");
  // A device still there may hang up again at once: one event or interval before each try.
  if (!deviceWait_->NextTry([this] { return Interrupted(); })) {
    exit = kServeInterrupted;
    return false;
  }
  // Passing true silences the messages about waiting and appearing, since Reopen prints its own
  // pair.
  exit = OpenOrWait(port, line, progress, true);
  if (exit) return false;
  progress.Error(NameAndNode(line.device) + " is back; serving goes on");
  return true;
}

std::optional<ServeExit> ServePortOpener::OpenOrWait(CSerialPort& port, const ServeLine& line,
                                                     ProgressLine& progress, bool reopening) {
  bool waited = reopening;
  while (!OpenServeLine(port, line)) {
    if (!wait_ || !Missing(port)) {
      progress.Error(OpenFailureText(line.device, line.settings, port.LastOpenFailure(),
                                     port.LastOpenError()));
      return kServeDeviceFailed;
    }
    if (!waited) progress.Error("waiting for " + line.device + " to appear");
    waited = true;
    if (!deviceWait_->NextTry([this] { return Interrupted(); })) return kServeInterrupted;
  }
  if (waited && !reopening) progress.Error(NameAndNode(line.device) + " appeared");
  return std::nullopt;
}

}  // namespace vorn::tools
