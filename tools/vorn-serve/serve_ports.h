#pragma once
// Many ports served from one process: each port on a thread of its own, with its own message
// loop, serial port, watcher and request handling, all serving the one image in memory. The
// calling thread draws the view until every port is done.

#include <vector>

#include "vorn-serve/port_view.h"
#include "vorn-serve/serve_session.h"

namespace vorn::tools {

// Serves every request and returns the exit status: 0 when every port ended as it should,
// else the most serious of the ports' statuses (MoreSerious). A box asked for on a port is a
// warning of that port.
int ServePorts(std::vector<ServeRequest> requests, PortView& view);

}  // namespace vorn::tools
