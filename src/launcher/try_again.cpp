#include "launcher/try_again.h"

#include <utility>

#include "config/window_settings.h"
#include "launcher/server_child.h"
#include "launcher/server_page.h"
#include "launcher/startup_launch.h"

namespace qv::launcher {

namespace {

// Event-loop thread only.
bool g_first_own_load_seen = false;

}  // namespace

void handle_page_load(const shell::WebviewWindow& window, const shell::PageLoadEvent& event) {
  if (window.label() != config::kMainWindowLabel) return;
  if (event.stage != shell::PageLoadEvent::Stage::Finished) {
    handle_server_page_load(window, event);
    return;
  }
  if (!event.own_origin) return;
  const bool first = !std::exchange(g_first_own_load_seen, true);
  // The start page loaded anew for an error page of the server's page: no "Try again" yet.
  if (write_waiting_error_page(window)) return;
  if (first) return;
  // The start page loaded again after the web engine's process ended: its error page is written
  // again by the shell, and the server is not started again.
  if (event.restored) return;
  if (startup_thread_running() || !error_page_posted()) return;
  auto args = last_startup_args();
  if (!args) return;
  // The user pressed the button in the window, so the window stays shown at the end.
  args->started_hidden = false;
  // A server that never answered still sits in the slot; the new launch would only release it,
  // leaving it running for good. It is stopped on the new start-up thread, before the launch,
  // so that the window does not wait for it.
  // A thread that cannot start leaves the error state as it is (the old server stopped, by the
  // release of its ServerStop): the next reload tries again.
  (void)spawn_startup_thread(std::move(*args), ServerStop::take());
}

void forget_page_loads() {
  g_first_own_load_seen = false;
}

}  // namespace qv::launcher
