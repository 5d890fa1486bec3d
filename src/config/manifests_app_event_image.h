/*
 * Each plugin's commands are listed in strictly ascending byte order, and its default set lists
 * allow- identifiers in stored order. manifest_data pairs them with the derived identifiers, and
 * the catalogue checks reject any disorder or unknown member at compile time.
 */
#pragma once
// Permission data of the shell's app, event and image plugins.

#include <array>
#include <string_view>

#include "config/manifest_data.h"

namespace qv::config::manifests {

// Sixteen commands. Only the eight in the default set reach window "main", matching the eight
// plugin:app keys of the allowed table.
inline constexpr auto kAppCommands = std::to_array<std::string_view>({
    "app_hide",
    "app_show",
    "bundle_type",
    "default_window_icon",
    "exit",
    "fetch_data_store_identifiers",
    "identifier",
    "name",
    "register_listener",
    "remove_data_store",
    "remove_listener",
    "set_app_theme",
    "set_dock_visibility",
    "shell_version",
    "supports_multiple_windows",
    "version",
});
// Order here is free, but each member must equal a derived allow- identifier, as
// "allow-shell-version" does for "shell_version", or the build fails.
inline constexpr auto kAppDefault = std::to_array<std::string_view>({
    "allow-version",
    "allow-name",
    "allow-shell-version",
    "allow-identifier",
    "allow-bundle-type",
    "allow-register-listener",
    "allow-remove-listener",
    "allow-supports-multiple-windows",
});

inline constexpr auto kEventCommands =
    std::to_array<std::string_view>({"emit", "emit_to", "listen", "unlisten"});
inline constexpr auto kEventDefault = std::to_array<std::string_view>(
    {"allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to"});

inline constexpr auto kImageCommands =
    std::to_array<std::string_view>({"from_bytes", "from_path", "new", "rgba", "size"});
inline constexpr auto kImageDefault = std::to_array<std::string_view>(
    {"allow-new", "allow-from-bytes", "allow-from-path", "allow-rgba", "allow-size"});

// The arrays are template arguments by reference, so they must stay named constexpr variables with
// static storage.
inline constexpr ManifestData kApp = manifest_data<kAppCommands, kAppDefault>("core:app");
inline constexpr ManifestData kEvent = manifest_data<kEventCommands, kEventDefault>("core:event");
inline constexpr ManifestData kImage = manifest_data<kImageCommands, kImageDefault>("core:image");

}  // namespace qv::config::manifests
