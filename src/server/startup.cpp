#include "server/startup.h"

#include <utility>

#include "platform/exit_status_text.h"
#include "platform/paths.h"
#include "server/error_page.h"
#include "server/quitting.h"
#include "server/server_launch.h"
#include "server/server_logs.h"

namespace qv::server {
namespace {

Result<void, LaunchError> launch_and_wait(const StartupArgs& args,
                                          const StartupSettings& settings) {
  auto launched = launch_server_on_port(args.resource_dir, args.log_dir, settings.port);
  if (!launched) return Unexpected<LaunchError>{std::move(launched).error()};
  ServerReadiness ready =
      wait_for_own_server(settings.port, settings.ready_timeout, launched.value());
  switch (ready.kind) {
    case ServerReadiness::Kind::Ready:
      return {};
    case ServerReadiness::Kind::ChildEnded:
      return Unexpected<LaunchError>{
          ServerStopped{platform::exit_status_text(ready.status),
                        stderr_excerpt(platform::join_name(args.log_dir, kStderrLogName))}};
    case ServerReadiness::Kind::OtherListener:
      return Unexpected<LaunchError>{PortTaken{settings.port, ready.other.pid,
                                               std::move(ready.other.name),
                                               std::move(ready.other.user)}};
    case ServerReadiness::Kind::TimedOut:
      break;
  }
  return Unexpected<LaunchError>{NotResponding{}};
}

}  // namespace

std::string page_script(const Result<void, LaunchError>& outcome, std::uint16_t port,
                        const std::filesystem::path& log_dir, const std::string& app_version) {
  if (outcome) return navigation_script(port);
  return error_page_script(outcome.error(), log_dir, app_version);
}

StartupOutcome start_server_and_load_ui_with(StartupArgs args, const StartupSettings& settings) {
  const Result<void, LaunchError> outcome = launch_and_wait(args, settings);
  // Looked up once, after the wait. Without the window nothing is posted; a started server
  // keeps running.
  const auto window = shell::get_webview_window(args.app, "main");
  if (!window) return StartupOutcome::NoWindow;
  // The error page is written over the start page: kept, so that it is written again when the
  // web engine's process ends and the start page is loaded again.
  const std::string script = page_script(outcome, settings.port, args.log_dir, args.app_version);
  (void)(outcome ? shell::eval_script(*window, script) : shell::write_page(*window, script));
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
