#pragma once
// Keeping the user-interface thread awake between the requests of a fast exchange.
//
// Every request crosses from the watcher to the user-interface thread. When that thread has
// gone to sleep and its CPU has gone idle, waking it costs tens of microseconds: on a fast
// line more than answering the request itself. So while messages are flowing, a thread about
// to block first waits a short while awake for the next one. An idle line posts nothing, so
// it costs nothing; a slow line posts too rarely to count as flowing.

namespace vorn::platform {

// Called for every message posted.
void NotePosted();

// Called by a loop about to block: returns when a message has been posted, at once when none
// was posted lately, and otherwise after a bounded spin. True when a message was posted.
bool SpinForNextPost();

}  // namespace vorn::platform
