/*
 * Holds the menu, path and resources command lists and default sets. manifest_data derives allow-
 * and deny- identifiers from each command list. The default sets may list members in any order,
 * but each must be a derived allow- identifier, or the compile-time catalogue check fails.
 */
#pragma once
// Permission data of the shell's menu, path and resources plugins. Every command of the three is
// in its plugin's default set.

#include <array>
#include <string_view>

#include "config/manifest_data.h"

namespace qv::config::manifests {

// Twenty-two commands in byte order, where a prefix sorts first. For example, "remove" precedes
// "remove_at" and "set_as_window_menu" precedes "set_as_windows_menu_for_nsapp"; swapping them
// fails strictly_ascending.
inline constexpr auto kMenuCommands = std::to_array<std::string_view>({
    "append",
    "create_default",
    "get",
    "insert",
    "is_checked",
    "is_enabled",
    "items",
    "new",
    "popup",
    "prepend",
    "remove",
    "remove_at",
    "set_accelerator",
    "set_as_app_menu",
    "set_as_help_menu_for_nsapp",
    "set_as_window_menu",
    "set_as_windows_menu_for_nsapp",
    "set_checked",
    "set_enabled",
    "set_icon",
    "set_text",
    "text",
});
// All twenty-two commands, in a different order from the command list. A duplicate member would
// fail default_set_is_sound.
inline constexpr auto kMenuDefault = std::to_array<std::string_view>({
    "allow-new",
    "allow-append",
    "allow-prepend",
    "allow-insert",
    "allow-remove",
    "allow-remove-at",
    "allow-items",
    "allow-get",
    "allow-popup",
    "allow-create-default",
    "allow-set-as-app-menu",
    "allow-set-as-window-menu",
    "allow-text",
    "allow-set-text",
    "allow-is-enabled",
    "allow-set-enabled",
    "allow-set-accelerator",
    "allow-set-as-windows-menu-for-nsapp",
    "allow-set-as-help-menu-for-nsapp",
    "allow-is-checked",
    "allow-set-checked",
    "allow-set-icon",
});

// Eight commands; each of them reaches window "main" through core:path:default.
inline constexpr auto kPathCommands = std::to_array<std::string_view>({
    "basename",
    "dirname",
    "extname",
    "is_absolute",
    "join",
    "normalize",
    "resolve",
    "resolve_directory",
});
// Stored order starts with resolve-directory; only membership matters to the checks.
inline constexpr auto kPathDefault = std::to_array<std::string_view>({
    "allow-resolve-directory",
    "allow-resolve",
    "allow-normalize",
    "allow-join",
    "allow-dirname",
    "allow-extname",
    "allow-basename",
    "allow-is-absolute",
});

// A one-command manifest still yields two permissions, allow-close and deny-close.
inline constexpr auto kResourcesCommands = std::to_array<std::string_view>({"close"});
inline constexpr auto kResourcesDefault = std::to_array<std::string_view>({"allow-close"});

inline constexpr ManifestData kMenu = manifest_data<kMenuCommands, kMenuDefault>("core:menu");
inline constexpr ManifestData kPath = manifest_data<kPathCommands, kPathDefault>("core:path");
// Key "core:resources" must sort between "core:path" and "core:tray" in the catalogue.
inline constexpr ManifestData kResources =
    manifest_data<kResourcesCommands, kResourcesDefault>("core:resources");

}  // namespace qv::config::manifests
