#include "launcher/run.h"

#include <string>
#include <utility>
#include <vector>

#include "launcher/assets/embedded_assets.h"
#include "launcher/engine_failure_page.h"
#include "launcher/fatal.h"
#include "launcher/names.h"
#include "launcher/quit.h"
#include "launcher/setup.h"
#include "launcher/try_again.h"
#include "launcher/window_events.h"
#include "platform/end_signals.h"
#include "platform/thread.h"
#include "shell/acl/command_plugin.h"

namespace qv::launcher {

shell::AppBuilder assemble_app_builder() {
  auto builder = shell::new_app_builder();
  std::vector<std::string> autostart_args{std::string(kHiddenArgument)};
  shell::add_plugin(builder, shell::make_autostart_plugin(shell::LauncherKind::AppleScript,
                                                          std::move(autostart_args)));
  shell::set_setup_hook(builder, &setup_app);
  shell::add_window_event_handler(builder, &handle_window_event);
  shell::add_page_load_handler(builder, &handle_page_load);
  // A logout, a shutdown, a terminal's end, a lost display: the same end as the tray's "Quit".
  shell::set_end_request_handler(builder, &quit_application);
  shell::set_engine_failure_page(builder, &engine_failure_page_script);
  return builder;
}

void run_with(const RunSeams& seams, std::optional<SingleLauncher> first) {
  // Kept on this frame, which run_app never leaves: the claim lasts as long as the process.
  (void)first;
  install_startup_body(seams.startup_body);
  auto builder = assemble_app_builder();
  auto embedded_assets = make_embedded_assets();

  auto context_thread = platform::spawn_named_thread(
      std::string(kContextThreadName), kContextThreadStackSize,
      [build = seams.build_context, assets = std::move(embedded_assets)]() mutable {
        return build(std::move(assets));
      });
  if (!context_thread) {
    fatal_failure("unable to create thread with 8MiB stack: " + context_thread.error().message);
  }
  auto context = context_thread.value().join();
  if (!context) {
    // The thread has already reported its own failure; nothing here is worth unwinding.
    report_fatal_text(kContextFailedLine);
    exit_process(kFatalExitCode);
  }

  auto backend = seams.make_backend();
  if (!backend) {
    fatal_failure("error while running the application: " + backend.error().message);
  }
  // The backend takes the end signals from here on; one held since main reaches it now.
  platform::release_end_signals();
  auto app = shell::build_app(std::move(builder), std::move(*context), std::move(backend).value());
  if (!app) fatal_failure("error while running the application: " + app.error().message);
  shell::run_app(std::move(app).value());
}

}  // namespace qv::launcher
