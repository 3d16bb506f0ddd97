#pragma once
// vorn-serve --wait: the device is opened once it is there, and opened again after it hung
// up, by the name given each time. So a /dev/serial/by-id or by-path link leads to the same
// adapter whichever ttyUSBn it comes back as.

#include <atomic>
#include <memory>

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
  // again, said once, until it opens or the wait ends. A failure has its reason printed: the
  // port's own (CSerialPort::Open), or kInterrupted when a signal ended the wait.
  Status Open(PortSession& session, const ServePort& chosen, ServeOutput& report);
  // After a hang-up: closes the port and, with --wait, waits for the device to come back
  // and opens it again (true); false without --wait, leaving the hang-up to be reported. A
  // failure says why it could not be opened again, as Open's does.
  Result<bool> Reopen(PortSession& session, const ServePort& chosen, ServeOutput& report);

 private:
  bool Interrupted() const { return interrupted_ && interrupted_->load(); }
  Status OpenOrWait(PortSession& session, const ServePort& chosen, ServeOutput& report,
                    bool reopening);

  bool wait_;
  const std::atomic<bool>* interrupted_;
  std::unique_ptr<DeviceEvents> events_;
  std::optional<DeviceWait> deviceWait_;  // with --wait only
};

// Opens the session's port by the name chosen, with its settings.
Status OpenServePort(PortSession& session, const ServePort& chosen);

// The exit status of an open: kServeEnded once open, kServeInterrupted after a signal, else
// kServeDeviceFailed.
ServeExit OpenExit(const Status& opened);

}  // namespace vorn::tools
