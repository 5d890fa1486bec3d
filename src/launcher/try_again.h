#pragma once
// "Try again" on the error page reloads the start page, whose spinner would then stay for ever
// while nothing tries again. This handler makes the reload mean what it says: when window "main"
// finishes a load of the shell's own origin after a start-up has ended, and no start-up thread
// is running, the start-up thread runs again with the same folders and version, not hidden.
//
// The first own-origin load of the window is the start page itself, which may finish after a
// quick error page was posted, so it never counts. After a successful start the window shows
// the server's origin, so the own-origin loads that do count are the error page's reloads. A
// load of the start page that the watch of the server's page made for its error page does not
// count either (server_page.h); the commits and failures of loads go to that watch.

#include "shell/app.h"

namespace qv::launcher {

void handle_page_load(const shell::WebviewWindow& window, const shell::PageLoadEvent& event);

// For tests that run several applications in one process: the next load is a first load again.
void forget_page_loads();

}  // namespace qv::launcher
