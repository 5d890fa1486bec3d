#include "server/startup.h"

#include <utility>

#include "server/error_page.h"
#include "server/quitting.h"
#include "server/server_launch.h"

namespace qv::server {

std::string page_script(const Result<void, LaunchError>& outcome, std::uint16_t port,
                        const std::filesystem::path& log_dir, const std::string& app_version) {
  if (outcome) return navigation_script(port);
  return error_page_script(outcome.error(), log_dir, app_version);
}

StartupOutcome start_server_and_load_ui_with(StartupArgs args, const StartupSettings& settings) {
  Result<void, LaunchError> outcome =
      launch_server_on_port(args.resource_dir, args.log_dir, settings.port);
  if (outcome && !wait_for_port(settings.port, settings.ready_timeout)) {
    outcome = Unexpected<LaunchError>{NotResponding{}};
  }
  // Looked up once, after the wait. Without the window nothing is posted; a started server
  // keeps running.
  const auto window = shell::get_webview_window(args.app, "main");
  if (!window) return StartupOutcome::NoWindow;
  (void)shell::eval_script(*window,
                           page_script(outcome, settings.port, args.log_dir, args.app_version));
  // After "Quit" the window stays hidden while the server is being stopped.
  if (!args.started_hidden && !QUITTING.load()) {
    (void)shell::show_window(*window);
    (void)shell::focus_window(*window);
  }
  return outcome ? StartupOutcome::ServerPagePosted : StartupOutcome::ErrorPagePosted;
}

StartupOutcome start_server_and_load_ui(StartupArgs args) {
  return start_server_and_load_ui_with(std::move(args), StartupSettings{});
}

}  // namespace qv::server
