#include "launcher/window_events.h"

#include "launcher/quit.h"
#include "launcher/server_child.h"
#include "server/quitting.h"

namespace qv::launcher {

void handle_window_event(const shell::WebviewWindow& window, const shell::WindowEvent& event) {
  using Kind = shell::WindowEvent::Kind;
  switch (event.kind) {
    case Kind::CloseRequested:
      // Once "Quit" has begun the close goes through unanswered and the window is destroyed.
      if (server::QUITTING.load()) return;
      if (event.close_request != nullptr) event.close_request->prevent_close();
      // Hidden with no tray icon to reach, the window could never come back: the close ends
      // the application as "Quit" does.
      if (!shell::tray_is_reachable(window.app())) {
        quit_application(window.app());
        return;
      }
      (void)shell::hide_window(window);
      return;
    case Kind::Destroyed:
      end_server_child();
      return;
    case Kind::Resized:
    case Kind::Moved:
    case Kind::Focused:
    case Kind::ScaleFactorChanged:
    case Kind::DragDrop:
    case Kind::ThemeChanged:
      return;
  }
}

}  // namespace qv::launcher
