#pragma once
// The tray's "Quit": the server child goes with the launcher instead of outliving it.

#include "shell/app.h"

namespace qv::launcher {

// Sets QUITTING, ends the server child as a destroyed window does, then asks the shell to exit
// with code 0. Event-loop thread only.
void quit_application(const shell::AppHandle& app);

}  // namespace qv::launcher
