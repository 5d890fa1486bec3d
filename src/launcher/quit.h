#pragma once
// The launcher's end: the tray's "Quit", and every end that the session or the system asks for
// (a termination signal, the display lost, the session ending). The server child goes with the
// launcher instead of outliving it, and gets its grace time to finish its writes.

#include "shell/app.h"

namespace qv::launcher {

// Sets QUITTING and hides window "main" at once; then, off the loop thread (so the loop keeps
// running), stops the server child and waits for every stop in progress, and asks the shell to
// exit with code 0. A second call while the first one runs does nothing. Event-loop thread only.
void quit_application(const shell::AppHandle& app);

}  // namespace qv::launcher
