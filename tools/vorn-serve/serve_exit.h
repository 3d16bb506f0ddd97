#pragma once
// vorn-serve's exit statuses, and which of several ports' statuses the process exits with.

namespace vorn::tools {

enum ServeExit : int {
  kServeEnded = 0,
  kServeBadUsage = 1,
  kServeDeviceFailed = 2,
  kServeFileFailed = 3,
  kServeHungUp = 4,
  kServeIdle = 5,
  kServeIncomplete = 6,  // --require-complete: the target ended before every byte was served
  kServeLogLost = 7,     // all went well, but records never reached the log
  kServeInterrupted = 130,
  // A station's download its target ended without asking for a block: a port event's result,
  // never an exit status (noise that forms an end request is no board).
  kServeEmpty = 256,
};

// The more serious of two ports' statuses: 130 > 2 > 4 > 5 > 6 > 7 > 0. An interrupt ends
// every port, a port that cannot be opened needs someone at the rack, a hang-up or a silent
// target is one board's trouble, an incomplete download is the target's own word, and lost
// log records are the record's trouble, not a board's. An empty download counts as 0.
int MoreSerious(int a, int b);

}  // namespace vorn::tools
