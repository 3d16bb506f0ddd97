// vorn-serve --wait.
#include "vorn-serve/serve_wait.h"

#include <filesystem>

#include "os/os.h"
#include "os/tools_os.h"
#include "port/port_session.h"

namespace vorn::tools {

namespace {

// "DEVICE" or, when it is a link, "DEVICE (now /dev/ttyUSB1)": where it leads this time.
std::string NameAndNode(const std::string& device) {
  namespace fs = std::filesystem;
  const std::string path = platform::DevicePathForName(device);
  std::error_code error;
  if (!fs::is_symlink(path, error)) return device;
  const fs::path node = fs::canonical(path, error);
  return error ? device : device + " (now " + node.string() + ")";
}

bool Missing(const Status& failed) {
  return failed.What() == Failure::kOpen && platform::DeviceMissingError(failed.System());
}

bool NotReady(const Status& failed) {
  return failed.What() == Failure::kOpen && DeviceNotReadyError(failed.System());
}

Error WaitInterrupted() {
  return Error(Failure::kInterrupted, "interrupted");
}

}  // namespace

Status OpenServePort(PortSession& session, const ServePort& chosen) {
  return session.Open(chosen.device, chosen.portNumber, chosen.settings);
}

ServeExit OpenExit(const Status& opened) {
  if (opened) return kServeEnded;
  return opened.What() == Failure::kInterrupted ? kServeInterrupted : kServeDeviceFailed;
}

namespace {

// The process's hub, told of interrupts: so a waiting port sleeps a whole check at a time,
// woken by a device event or an interrupt, however many ports wait.
std::unique_ptr<DeviceEvents> SharedEvents(const std::atomic<bool>* interrupted,
                                           DeviceWaitTiming& timing) {
  DeviceEventHub& hub = SystemDeviceEventHub();
  if (interrupted) {
    hub.WakeWhenSet(interrupted);
    timing.slice = timing.check;
  }
  return hub.Listen();
}

}  // namespace

ServePortOpener::ServePortOpener(bool wait, const std::atomic<bool>* interrupted,
                                 std::unique_ptr<DeviceEvents> events, DeviceWaitTiming timing)
    : wait_(wait),
      interrupted_(interrupted),
      events_(wait && !events ? SharedEvents(interrupted, timing) : std::move(events)) {
  if (wait_) deviceWait_.emplace(*events_, timing);
}

Status ServePortOpener::Open(PortSession& session, const ServePort& chosen, ServeOutput& report) {
  return OpenOrWait(session, chosen, report, false);
}

Result<bool> ServePortOpener::Reopen(PortSession& session, const ServePort& chosen,
                                     ServeOutput& report) {
  if (!wait_) return false;
  session.Close();
  report.Error(chosen.device + " hung up; waiting for it to come back");
  // A device still there may hang up again at once: one event or interval before each try.
  if (!deviceWait_->NextTry([this] { return Interrupted(); })) return WaitInterrupted();
  const Status opened = OpenOrWait(session, chosen, report, true);
  if (!opened) return opened.Why();
  report.Error(NameAndNode(chosen.device) + " is back; serving goes on");
  return true;
}

Status ServePortOpener::OpenOrWait(PortSession& session, const ServePort& chosen,
                                   ServeOutput& report, bool reopening) {
  bool waited = reopening;
  bool toldNotReady = false;
  bool refusedBefore = false;  // settings refused at the last try
  for (;;) {
    const Status opened = OpenServePort(session, chosen);
    if (opened) break;
    const std::string& why = opened.Why().Text();
    // A device that has just come (after udev's event, a re-plug) may still be root's or
    // busy for a moment; found so at the first try, it is a fault to tell at once. One
    // that goes again while it is being set up refuses its settings: that is tried once
    // more, and only a device that refuses them twice running is given up on.
    const bool refused = opened.What() == Failure::kLineSettings;
    const bool notReady = waited && (NotReady(opened) || (refused && !refusedBefore));
    refusedBefore = refused;
    if (!wait_ || (!Missing(opened) && !notReady)) {
      report.Error(why);
      return opened;
    }
    if (!waited) report.Error("waiting for " + chosen.device + " to appear");
    if (notReady && !refused && !toldNotReady) {
      report.Error(chosen.device + " is there but not ready yet (" +
                   platform::SystemErrorText(opened.System()) + "); trying again");
      toldNotReady = true;
    }
    waited = true;
    if (!deviceWait_->NextTry([this] { return Interrupted(); })) {
      if (notReady) report.Error("gave up waiting: " + why);
      return WaitInterrupted();
    }
  }
  if (waited && !reopening) report.Error(NameAndNode(chosen.device) + " appeared");
  return {};
}

}  // namespace vorn::tools
