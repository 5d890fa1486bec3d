#pragma once
// The notification-area icon's behaviour: its menu ("open", "quit") and a released left click.
// Both handlers run on the event-loop thread and capture nothing.

#include "shell/app.h"

namespace qv::launcher {

// Shows and then focuses window "main" (focus even when showing failed); no window, or "Quit"
// under way, no effect.
void reveal_main_window(const shell::AppHandle& app);

// "open" reveals the window; "quit" ends the server child and the application with code 0.
// Every other id, compared byte for byte, does nothing.
void handle_tray_menu_event(const shell::AppHandle& app, const shell::MenuEvent& event);

// A released left click reveals the window; every other mouse event does nothing.
void handle_tray_icon_event(const shell::TrayHandle& tray, const shell::TrayIconEvent& event);

}  // namespace qv::launcher
