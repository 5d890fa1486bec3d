#include "launcher/quit.h"

#include <optional>
#include <utility>

#include "config/window_settings.h"
#include "launcher/server_child.h"
#include "platform/thread.h"
#include "server/quitting.h"

namespace qv::launcher {
namespace {

constexpr std::size_t kStopperStackSize = 256 * 1024;

void stop_then_exit(std::optional<ServerStop>& stop, const shell::AppHandle& app) {
  if (stop) stop->run();
  // A "Try again" may be stopping the previous server on the start-up thread.
  wait_for_server_stops();
  shell::exit_app(app, 0);
}

}  // namespace

void quit_application(const shell::AppHandle& app) {
  // The flag comes first: a close request handled before the loop ends must go through.
  if (server::QUITTING.exchange(true)) return;
  if (const auto window = shell::get_webview_window(app, config::kMainWindowLabel)) {
    (void)shell::hide_window(*window);
  }
  auto stop = ServerStop::take();
  auto stopper = platform::start_thread(
      platform::ThreadOptions{"server-stop", kStopperStackSize},
      [app, stop = std::move(stop)]() mutable { stop_then_exit(stop, app); });
  if (stopper) {
    stopper.value().detach();
    return;
  }
  // No thread to spare: the body was released unrun, and its ServerStop has stopped the server
  // here, the window already hidden.
  wait_for_server_stops();
  shell::exit_app(app, 0);
}

}  // namespace qv::launcher
