/*
 * Holds the command lists and default sets for the tray and web-view plugins, from which
 * manifest_data derives the permission identifiers. The tray default set grants every tray
 * command. The web-view default grants only four of eighteen, so the rest stay unreachable under
 * core:default.
 */
#pragma once
// Permission data of the shell's notification-area icon and web-view plugins.

#include <array>
#include <string_view>

#include "config/manifest_data.h"

namespace qv::config::manifests {

// Twelve commands in byte order; "set_icon" precedes its two longer "set_icon_" variants.
inline constexpr auto kTrayCommands = std::to_array<std::string_view>({
    "get_by_id",
    "new",
    "remove_by_id",
    "set_icon",
    "set_icon_as_template",
    "set_icon_with_as_template",
    "set_menu",
    "set_show_menu_on_left_click",
    "set_temp_dir_path",
    "set_title",
    "set_tooltip",
    "set_visible",
});
// All twelve tray commands, so every one appears under plugin:tray in the allowed table.
inline constexpr auto kTrayDefault = std::to_array<std::string_view>({
    "allow-new",
    "allow-get-by-id",
    "allow-remove-by-id",
    "allow-set-icon",
    "allow-set-menu",
    "allow-set-tooltip",
    "allow-set-title",
    "allow-set-visible",
    "allow-set-temp-dir-path",
    "allow-set-icon-as-template",
    "allow-set-icon-with-as-template",
    "allow-set-show-menu-on-left-click",
});

// Eighteen commands, and each still gets both an allow- and a deny- permission.
inline constexpr auto kWebviewCommands = std::to_array<std::string_view>({
    "clear_all_browsing_data",
    "create_webview",
    "create_webview_window",
    "get_all_webviews",
    "internal_toggle_devtools",
    "print",
    "reparent",
    "set_webview_auto_resize",
    "set_webview_background_color",
    "set_webview_focus",
    "set_webview_position",
    "set_webview_size",
    "set_webview_zoom",
    "webview_close",
    "webview_hide",
    "webview_position",
    "webview_show",
    "webview_size",
});
// These four are exactly the plugin:webview keys of the allowed table; adding a member widens what
// window "main" may call.
inline constexpr auto kWebviewDefault = std::to_array<std::string_view>({
    "allow-get-all-webviews",
    "allow-webview-position",
    "allow-webview-size",
    "allow-internal-toggle-devtools",
});

inline constexpr ManifestData kTray = manifest_data<kTrayCommands, kTrayDefault>("core:tray");
inline constexpr ManifestData kWebview =
    manifest_data<kWebviewCommands, kWebviewDefault>("core:webview");

}  // namespace qv::config::manifests
