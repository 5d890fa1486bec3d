/*
 * Decides and dispatches one page command. The page is classified as local or remote, matching
 * grants are looked up, and a command that needs grants but has none is refused before any plugin
 * or handler runs. Plugin commands are split into plugin and command names and sent, with their
 * grants, to the registered plugin; all other commands go to the application handler. Every
 * refusal comes back as a rejected outcome built from the three fixed texts.
 */
#include "shell/acl/page_command.h"

#include "shell/acl/page_origin_kind.h"

namespace qv::shell::acl {
namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

// Sizes the text once, then appends the three parts.
std::string fill(std::string_view before, std::string_view hole, std::string_view after) {
  std::string text;
  text.reserve(before.size() + hole.size() + after.size());
  text.append(before).append(hole).append(after);
  return text;
}

}  // namespace

std::string not_allowed_text(std::string_view command) {
  return fill("Command ", command, " not allowed by ACL");
}
std::string plugin_not_found_text(std::string_view plugin) {
  return fill("plugin ", plugin, " not found");
}
std::string command_not_found_text(std::string_view command) {
  return fill("Command ", command, " not found");
}

CommandOutcome admit_page_command(const CommandAuthority& authority, const OwnOrigin& own,
                                  const PluginRegistry& plugins, AppCommandHandler* app_handler,
                                  const PageCommand& call,
                                  const std::vector<std::string>& custom_protocols) {
  const PageOrigin::Kind origin = classify_page_origin_kind(call.page, own, custom_protocols);
  const GrantMatch match = match_command_grants(authority, call.command, call.window_label,
                                                call.webview_label, origin, call.page.url);

  const bool is_plugin_command = call.command.starts_with(kPluginPrefix);
  const bool escapes = call.command == kChannelFetchCommand;
  // Plugin commands are always checked; application commands are checked only from remote pages or
  // with the application ACL on. The channel fetch is never checked, so with no grant it still
  // reaches its plugin, with an empty grant span.
  const bool checked = !escapes && (is_plugin_command || origin == PageOrigin::Kind::Remote ||
                                    authority.app_acl_enabled());
  if (checked && !match.found()) return CommandOutcome::rejected(not_allowed_text(call.command));

  if (is_plugin_command) {
    const std::string_view rest = call.command.substr(kPluginPrefix.size());
    const auto bar = rest.find('|');
    const std::string_view plugin_name = rest.substr(0, bar);
    // For example, "plugin:window|set_size" gives plugin "window" and command "set_size". Without
    // a bar, the whole rest names the plugin and the command name is empty.
    const std::string_view command_name =
        bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1);
    CommandPlugin* plugin = plugins.find(plugin_name);
    if (plugin == nullptr) return CommandOutcome::rejected(plugin_not_found_text(plugin_name));
    std::optional<CommandOutcome> outcome = plugin->invoke(Invocation{
        command_name, call.args_json, match.grants, call.window_label, call.webview_label});
    if (!outcome) return CommandOutcome::rejected(command_not_found_text(command_name));
    return std::move(*outcome);
  }

  if (app_handler != nullptr) {
    if (std::optional<CommandOutcome> outcome = app_handler->invoke(call.command, call.args_json)) {
      return std::move(*outcome);
    }
  }
  return CommandOutcome::rejected(command_not_found_text(call.command));
}

}  // namespace qv::shell::acl
