/*
 * Turns the notification-area icon's clicks and its menu choices into showing window "main" or
 * quitting. Every route that shows the window goes through reveal_main_window, which reads the
 * shared QUITTING flag first, so no click can bring the window back once quitting has begun.
 */
#include "launcher/tray_events.h"

#include "config/window_settings.h"
#include "launcher/names.h"
#include "launcher/quit.h"
#include "server/quitting.h"

namespace qv::launcher {

void reveal_main_window(const shell::AppHandle& app) {
  // The window stays hidden while "Quit" waits for the server to end.
  if (server::QUITTING.load()) return;
  const auto window = shell::get_webview_window(app, config::kMainWindowLabel);
  if (!window) return;
  (void)shell::show_window(*window);
  (void)shell::focus_window(*window);
}

void handle_tray_menu_event(const shell::AppHandle& app, const shell::MenuEvent& event) {
  if (event.id == kOpenItemId) {
    reveal_main_window(app);
  } else if (event.id == kQuitItemId) {
    quit_application(app);
  }
}

void handle_tray_icon_event(const shell::TrayHandle& tray, const shell::TrayIconEvent& event) {
  // Click events with the button still down are skipped, so a full left click shows the window
  // only through its release.
  const bool released_left_click = event.type == shell::TrayIconEvent::Type::Click &&
                                   event.button == shell::MouseButton::Left &&
                                   event.button_state == shell::MouseButtonState::Up;
  if (released_left_click) reveal_main_window(tray.app_handle());
}

}  // namespace qv::launcher
