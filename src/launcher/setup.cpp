/*
 * Runs the one-time setup: builds the tray menu and icon, resolves the folders and the version,
 * retitles the main window, delivers hand-overs queued during the build and finally spawns the
 * start-up thread with those values. Menu and tray failures go back to the shell as errors; a
 * missing icon or a failed spawn ends the process.
 */
#include "launcher/setup.h"

#include <algorithm>
#include <utility>

#include "config/window_settings.h"
#include "launcher/fatal.h"
#include "launcher/names.h"
#include "launcher/single_launcher.h"
#include "launcher/startup_launch.h"
#include "launcher/tray_events.h"
#include "platform/paths.h"
#include "server/startup.h"

namespace qv::launcher {

namespace {

// These two texts wrap the version in the window title.
constexpr std::string_view kBeforeVersion = " (v";
constexpr std::string_view kAfterVersion = ")";
constexpr std::string_view kResourceDirFallback = ".";
constexpr std::string_view kLogFolderName = "logs";

}  // namespace

bool has_hidden_argument(const std::vector<std::string>& args) {
  return std::find(args.begin(), args.end(), kHiddenArgument) != args.end();
}

std::string main_window_title(std::string_view version) {
  std::string title(config::kMainWindowTitle);
  // With version "1.2.0" the result is the configured title followed by " (v1.2.0)".
  title.append(kBeforeVersion);
  title.append(version);
  title.append(kAfterVersion);
  return title;
}

std::filesystem::path resource_dir_or_fallback(Result<std::filesystem::path> resolved) {
  if (resolved) return std::move(resolved).value();
  return std::filesystem::path(kResourceDirFallback);
}

std::filesystem::path log_dir_or_fallback(Result<std::filesystem::path> resolved,
                                          const std::filesystem::path& resource_dir) {
  if (resolved) return std::move(resolved).value();
  // When neither folder resolves, the logs go under the "." fallback folder.
  return platform::join_name(resource_dir, kLogFolderName);
}

Result<void> setup_app(shell::App& app) {
  auto open_item =
      shell::make_menu_item(app, std::string(kOpenItemId), std::string(kOpenItemLabel), true);
  // Each failure is handed back as it is, and nothing built before it is kept.
  if (!open_item) return Unexpected{std::move(open_item).error()};
  auto quit_item =
      shell::make_menu_item(app, std::string(kQuitItemId), std::string(kQuitItemLabel), true);
  if (!quit_item) return Unexpected{std::move(quit_item).error()};
  auto menu = shell::make_menu(app, {std::move(open_item).value(), std::move(quit_item).value()});
  if (!menu) return Unexpected{std::move(menu).error()};

  auto tray = shell::new_tray_builder();
  auto icon = shell::get_default_window_icon(app);
  // A missing icon is treated as a broken invariant, so it ends the process instead of returning
  // an error.
  if (!icon) fatal_failure("the application context holds no default window icon");
  shell::set_tray_image(tray, std::move(*icon));  // a copy: the context keeps its own
  shell::set_tray_menu(tray, std::move(menu).value());
  shell::set_tray_menu_on_left_click(tray, false);
  shell::set_tray_menu_event_handler(tray, &handle_tray_menu_event);
  shell::set_tray_icon_event_handler(tray, &handle_tray_icon_event);
  // The shell keeps the icon for the life of the application; the handle is not needed.
  if (auto built = shell::build_tray_icon(std::move(tray), app); !built) {
    return Unexpected{std::move(built).error()};
  }

  // Read from this process's own command line; the arguments of later starts arrive through
  // hand-overs instead.
  const bool started_hidden = has_hidden_argument(shell::command_line_args());
  auto handle = shell::get_app_handle(app);
  auto resource_dir = resource_dir_or_fallback(shell::resolve_resource_dir(app));
  // The log fallback builds on the resource folder, so that folder is resolved first.
  auto log_dir = log_dir_or_fallback(shell::resolve_app_log_dir(app), resource_dir);
  auto app_version = shell::package_version(app);

  // Before the start-up thread exists, so every request it posts comes after the new title.
  if (const auto window = shell::get_webview_window(app, config::kMainWindowLabel)) {
    (void)shell::set_window_title(*window, main_window_title(app_version));
  }

  // Later starts that came while the application was being built are carried out now.
  deliver_hand_overs(handle);

  server::StartupArgs args{std::move(handle), std::move(resource_dir), std::move(log_dir),
                           std::move(app_version), started_hidden};
  // A failed spawn ends the process with the spawn error's message instead of returning it to the
  // shell.
  if (auto spawned = spawn_startup_thread(std::move(args)); !spawned) {
    fatal_failure("failed to spawn thread: " + spawned.error().message);
  }
  return {};
}

}  // namespace qv::launcher
