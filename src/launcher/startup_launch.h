#pragma once
// Starting the start-up thread (detached), and what "Try again" needs to know of it: whether one
// is running, whether the last one ended by posting the error page, and the arguments it was
// started with.

#include <optional>

#include "base/result.h"
#include "launcher/server_child.h"
#include "server/startup.h"

namespace qv::launcher {

// The body the start-up thread runs. The real one launches the server and loads the page; a test
// binary installs its own so that no real server or port clean-up runs.
using StartupBody = server::StartupOutcome (*)(server::StartupArgs args);
void install_startup_body(StartupBody body);

// Starts the body on a new detached thread (no name, default stack) with `args`, which are also
// kept for a restart. A server of an earlier start in `stop_first` is stopped on that thread
// before the body runs. The error is the system's. Event-loop thread only.
Result<void> spawn_startup_thread(server::StartupArgs args,
                                  std::optional<ServerStop> stop_first = std::nullopt);

bool startup_thread_running();
// True when the last start-up ended in the error page: the thread posted it, or the watch of
// the server's page wrote one (false while a start-up thread runs, and after one that loaded
// the server's page, found no window or failed, until such a page is written).
bool error_page_posted();
// An error page of the last start-up is in the window now. Any thread.
void note_error_page_posted();

// The arguments of the last start; nothing before the first. Event-loop thread only.
std::optional<server::StartupArgs> last_startup_args();

// For tests that run several applications in one process: forgets every start.
void forget_startup_threads();

}  // namespace qv::launcher
