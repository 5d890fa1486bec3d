#include "launcher/window_events.h"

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
