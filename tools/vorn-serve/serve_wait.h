#pragma once
// vorn-serve --wait: the device is opened once it is there, and opened again after it hung
// up, by the name given each time. So a /dev/serial/by-id or by-path link leads to the same
// adapter whichever ttyUSBn it comes back as.

#include <atomic>
#include <memory>
#include <optional>

#include "common/device_events.h"
#include "port/port_session.h"
#include "vorn-serve/serve_exit.h"
#include "vorn-serve/serve_output.h"
#include "vorn-serve/serve_port.h"
#include "vorn-serve/serve_report.h"

namespace vorn::tools {

class ServePortOpener {
 public:
  // wait: --wait; interrupted ends a wait (null: only the device ends it). events and timing
  // are the platform's (one source for every port) unless a test hands in its own.
  ServePortOpener(bool wait, const std::atomic<bool>* interrupted,
                  std::unique_ptr<DeviceEvents> events = nullptr, DeviceWaitTiming timing = {});

  // Opens the port; with --wait a device that is not there is waited for, and once it was
  // waited for, a device that is there but not ready yet (DeviceNotReadyError) is tried
  // again, said once, until it opens or the wait ends. Nothing when the port is open, else
  // the exit status, with its reason printed.
  std::optional<ServeExit> Open(PortSession& session, const ServePort& chosen, ServeOutput& report);
  // After a hang-up: closes the port and, with --wait, waits for the device to come back
  // and opens it again (true); false without --wait, leaving the hang-up to be reported.
  // exit then holds why it could not be opened again, if that is why.
  bool Reopen(PortSession& session, const ServePort& chosen, ServeOutput& report,
              std::optional<ServeExit>& exit);

 private:
  bool Interrupted() const { return interrupted_ && interrupted_->load(); }
  std::optional<ServeExit> OpenOrWait(PortSession& session, const ServePort& chosen,
                                      ServeOutput& report, bool reopening);

  bool wait_;
  const std::atomic<bool>* interrupted_;
  std::unique_ptr<DeviceEvents> events_;
  std::optional<DeviceWait> deviceWait_;  // with --wait only
};

// Opens the session's port by the name chosen, with its settings; the port holds why it failed.
bool OpenServePort(PortSession& session, const ServePort& chosen);

}  // namespace vorn::tools
