#pragma once
// The shell's own command plugins, registered by build_app. Each command takes a JSON object of
// arguments and resolves with a JSON value; bad arguments reject with a text. Any command not
// listed is answered "Command {} not found" (invoke gives nullopt).
//
// app:       name, version, identifier, shell_version -> string; bundle_type -> null (this shell
//            records no installer type); supports_multiple_windows -> true.  No arguments.
// window:    every command takes {"label"?: string}, default: the calling page's window.
//            show -> null; title -> string; is_visible, is_focused -> bool;
//            inner_size, outer_size -> {"width": int, "height": int} in physical pixels;
//            inner_position, outer_position -> {"x": int, "y": int} in physical pixels;
//            scale_factor -> number;
//            set_size {"width": number, "height": number} in logical pixels -> null;
//            set_position {"x": number, "y": number} in logical pixels -> null.
// path:      basename {"path": string, "ext"?: string} -> string; dirname, extname,
//            normalize {"path": string} -> string; is_absolute {"path": string} -> bool;
//            join {"paths": [string, ...]} -> string.  The platform's path rules, text only.
// autostart: enable, disable -> null; is_enabled -> bool.  No arguments.
// event, image, menu, resources, tray, webview: registered by name, no commands.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/acl/command_plugin.h"
#include "shell/plugins/plugin_host.h"

namespace qv::shell::plugins {

inline constexpr std::string_view kShellVersion = "0.1.0";

// The nine plugins of the shell, in registration order, bound to `host`.
std::vector<std::shared_ptr<acl::CommandPlugin>> make_shell_plugins(PluginHost& host);

std::unique_ptr<acl::CommandPlugin> make_app_plugin(PluginHost& host);
std::unique_ptr<acl::CommandPlugin> make_window_plugin(PluginHost& host);
std::unique_ptr<acl::CommandPlugin> make_path_plugin();
// A plugin that is registered under `name` and carries out no command.
std::unique_ptr<acl::CommandPlugin> make_commandless_plugin(std::string name);

}  // namespace qv::shell::plugins
