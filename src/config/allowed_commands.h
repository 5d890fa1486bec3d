#pragma once
// ALLOWED_COMMANDS: the commands that pages of the shell's own origin in window "main" may call,
// as the resolution of MAIN_WINDOW_CAPABILITY against the manifests gives them. The table is
// compiled in (key and number of grants); the drift test resolves the capability and compares.

#include <array>
#include <cstddef>
#include <cstdint>
#include <source_location>
#include <string_view>

#include "shell/acl/capability.h"
#include "shell/acl/command_grant.h"

namespace qv::config {

struct AllowedCommand {
  std::string_view key;  // "plugin:window|set_size"
  std::uint8_t grants;   // identical grants under the key: one per path that reaches it
};

// In key order (byte order, a prefix first).
inline constexpr std::array<AllowedCommand, 98> kAllowedCommands{{
    {"plugin:app|bundle_type", 1},
    {"plugin:app|identifier", 1},
    {"plugin:app|name", 1},
    {"plugin:app|register_listener", 1},
    {"plugin:app|remove_listener", 1},
    {"plugin:app|shell_version", 1},
    {"plugin:app|supports_multiple_windows", 1},
    {"plugin:app|version", 1},
    {"plugin:autostart|disable", 1},
    {"plugin:autostart|enable", 1},
    {"plugin:autostart|is_enabled", 1},
    {"plugin:event|emit", 1},
    {"plugin:event|emit_to", 1},
    {"plugin:event|listen", 1},
    {"plugin:event|unlisten", 1},
    {"plugin:image|from_bytes", 1},
    {"plugin:image|from_path", 1},
    {"plugin:image|new", 1},
    {"plugin:image|rgba", 1},
    {"plugin:image|size", 1},
    {"plugin:menu|append", 1},
    {"plugin:menu|create_default", 1},
    {"plugin:menu|get", 1},
    {"plugin:menu|insert", 1},
    {"plugin:menu|is_checked", 1},
    {"plugin:menu|is_enabled", 1},
    {"plugin:menu|items", 1},
    {"plugin:menu|new", 1},
    {"plugin:menu|popup", 1},
    {"plugin:menu|prepend", 1},
    {"plugin:menu|remove", 1},
    {"plugin:menu|remove_at", 1},
    {"plugin:menu|set_accelerator", 1},
    {"plugin:menu|set_as_app_menu", 1},
    {"plugin:menu|set_as_help_menu_for_nsapp", 1},
    {"plugin:menu|set_as_window_menu", 1},
    {"plugin:menu|set_as_windows_menu_for_nsapp", 1},
    {"plugin:menu|set_checked", 1},
    {"plugin:menu|set_enabled", 1},
    {"plugin:menu|set_icon", 1},
    {"plugin:menu|set_text", 1},
    {"plugin:menu|text", 1},
    {"plugin:path|basename", 1},
    {"plugin:path|dirname", 1},
    {"plugin:path|extname", 1},
    {"plugin:path|is_absolute", 1},
    {"plugin:path|join", 1},
    {"plugin:path|normalize", 1},
    {"plugin:path|resolve", 1},
    {"plugin:path|resolve_directory", 1},
    {"plugin:resources|close", 1},
    {"plugin:tray|get_by_id", 1},
    {"plugin:tray|new", 1},
    {"plugin:tray|remove_by_id", 1},
    {"plugin:tray|set_icon", 1},
    {"plugin:tray|set_icon_as_template", 1},
    {"plugin:tray|set_icon_with_as_template", 1},
    {"plugin:tray|set_menu", 1},
    {"plugin:tray|set_show_menu_on_left_click", 1},
    {"plugin:tray|set_temp_dir_path", 1},
    {"plugin:tray|set_title", 1},
    {"plugin:tray|set_tooltip", 1},
    {"plugin:tray|set_visible", 1},
    {"plugin:webview|get_all_webviews", 1},
    {"plugin:webview|internal_toggle_devtools", 1},
    {"plugin:webview|webview_position", 1},
    {"plugin:webview|webview_size", 1},
    {"plugin:window|activity_name", 1},
    {"plugin:window|available_monitors", 1},
    {"plugin:window|current_monitor", 1},
    {"plugin:window|cursor_position", 1},
    {"plugin:window|get_all_windows", 1},
    {"plugin:window|inner_position", 1},
    {"plugin:window|inner_size", 2},
    {"plugin:window|internal_toggle_maximize", 1},
    {"plugin:window|is_always_on_top", 1},
    {"plugin:window|is_closable", 1},
    {"plugin:window|is_decorated", 1},
    {"plugin:window|is_enabled", 1},
    {"plugin:window|is_focused", 1},
    {"plugin:window|is_fullscreen", 1},
    {"plugin:window|is_maximizable", 1},
    {"plugin:window|is_maximized", 1},
    {"plugin:window|is_minimizable", 1},
    {"plugin:window|is_minimized", 1},
    {"plugin:window|is_resizable", 1},
    {"plugin:window|is_visible", 1},
    {"plugin:window|monitor_from_point", 1},
    {"plugin:window|outer_position", 2},
    {"plugin:window|outer_size", 1},
    {"plugin:window|primary_monitor", 1},
    {"plugin:window|scale_factor", 2},
    {"plugin:window|scene_identifier", 1},
    {"plugin:window|set_position", 1},
    {"plugin:window|set_size", 1},
    {"plugin:window|show", 1},
    {"plugin:window|theme", 1},
    {"plugin:window|title", 1},
}};

inline constexpr std::size_t kAllowedKeyCount = 98;
inline constexpr std::size_t kAllowedGrantCount = 101;

// Every grant is for this window label, and for pages of the shell's own origin.
inline constexpr std::string_view kMainWindowPattern = "main";

namespace allowed_checks {
constexpr bool table_is_sound() {
  std::size_t grants = 0;
  for (std::size_t i = 0; i < kAllowedCommands.size(); ++i) {
    if (i > 0 && !(kAllowedCommands[i - 1].key < kAllowedCommands[i].key)) return false;
    if (kAllowedCommands[i].grants < 1 || kAllowedCommands[i].grants > 2) return false;
    grants += kAllowedCommands[i].grants;
  }
  return grants == kAllowedGrantCount;
}
static_assert(kAllowedCommands.size() == kAllowedKeyCount);
static_assert(table_is_sound());
}  // namespace allowed_checks

// The capability that the table resolves.
inline constexpr std::array<std::string_view, 1> kMainWindowCapabilityWindows{kMainWindowPattern};
inline constexpr auto kMainWindowCapabilityPermissions = std::to_array<std::string_view>({
    "core:default",
    "autostart:default",
    "core:window:allow-show",
    "core:window:allow-set-size",
    "core:window:allow-set-position",
    "core:window:allow-inner-size",
    "core:window:allow-outer-position",
    "core:window:allow-scale-factor",
});
inline constexpr shell::acl::Capability MAIN_WINDOW_CAPABILITY{
    kMainWindowCapabilityWindows, {}, std::nullopt, kMainWindowCapabilityPermissions};

// ALLOWED_COMMANDS with each grant's window pattern compiled from `window_pattern` ("main" in the
// application). A pattern that does not compile is fatal: ContextBuildFailure naming `where`.
shell::acl::CommandTable build_allowed_commands(std::string_view window_pattern,
                                                const std::source_location& where);

}  // namespace qv::config
