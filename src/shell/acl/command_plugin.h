#pragma once
// How an admitted page command reaches the code that carries it out. The authority
// (page_command.h) decides; a CommandPlugin acts. Plugins are registered by name ("window",
// "autostart", ...) and receive the command name behind "plugin:<name>|".

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv::shell::acl {

struct CommandGrant;

// One admitted command as its plugin sees it. Everything is lent for the call.
struct Invocation {
  std::string_view command;              // the command name, e.g. "set_size"
  std::string_view args_json;            // the page's arguments: a JSON object text, "{}" when none
  std::span<const CommandGrant> grants;  // the grants that admitted it (none for escapes)
  std::string_view window_label;
  std::string_view webview_label;
};

// What a command gives back to the page: resolve with a JSON value, or reject with a text.
struct CommandOutcome {
  bool ok = false;
  std::string payload;  // ok: JSON value text ("null" for nothing); else the error text
  static CommandOutcome resolved(std::string json) { return {true, std::move(json)}; }
  static CommandOutcome rejected(std::string text) { return {false, std::move(text)}; }
  friend bool operator==(const CommandOutcome&, const CommandOutcome&) = default;
};

class CommandPlugin {
 public:
  virtual ~CommandPlugin() = default;
  virtual std::string_view name() const = 0;
  // nullopt: this plugin has no such command (the page gets "Command {} not found").
  virtual std::optional<CommandOutcome> invoke(const Invocation& call) = 0;
};

// The registered plugins, looked up by exact name. Not owning.
class PluginRegistry {
 public:
  virtual ~PluginRegistry() = default;
  virtual CommandPlugin* find(std::string_view name) const = 0;
};

// The application's own command handler (commands without the "plugin:" prefix). The default
// takes no command.
class AppCommandHandler {
 public:
  virtual ~AppCommandHandler() = default;
  virtual std::optional<CommandOutcome> invoke(std::string_view command,
                                               std::string_view args_json) = 0;
};

}  // namespace qv::shell::acl
