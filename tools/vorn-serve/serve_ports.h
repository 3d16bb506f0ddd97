#pragma once
// Many ports served from one process: each port on a thread of its own, with its own message
// loop, serial port, watcher and request handling, all serving the one image in memory. The
// calling thread draws the view until every port is done.

#include <cstddef>
#include <string>
#include <vector>

#include "os/result.h"
#include "vorn-serve/port_view.h"
#include "vorn-serve/serve_session.h"

namespace vorn::tools {

// Serves every request and returns the exit status: 0 when every port ended as it should,
// else the most serious of the ports' statuses (MoreSerious). A box asked for on a port is a
// warning of that port.
int ServePorts(std::vector<ServeRequest> requests, PortView& view);

// The open files a run of that many ports needs at most: each port's device, its lock file
// and its watcher's wake-up, and what the process holds besides.
std::size_t OpenFilesNeeded(std::size_t ports);
// Raises the soft limit of open files to OpenFilesNeeded (as far as the hard limit lets it);
// a kLimit failure with the reason, the number needed in it, when the hard limit is too low.
Status EnoughOpenFiles(std::size_t ports);

}  // namespace vorn::tools
