#pragma once
// What closing the window does: it only hides it, unless "Quit" has begun or no tray icon is
// there to bring it back (then it quits); and a destroyed window takes the server child with
// it. Runs on the event-loop thread for every window event.

#include "shell/app.h"

namespace qv::launcher {

void handle_window_event(const shell::WebviewWindow& window, const shell::WindowEvent& event);

}  // namespace qv::launcher
