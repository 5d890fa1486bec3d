/*
 * Builds the shell's built-in command plugins. AppPlugin answers six fixed commands about the
 * package and the shell by finding the command in kCommands and returning the handler's Json as
 * JSON text; for any other command it gives no outcome. CommandlessPlugin carries only a name and
 * answers no command. make_shell_plugins gathers one app plugin, one path plugin, one window
 * plugin and six commandless ones, in a fixed order.
 */
#include <array>
#include <utility>

#include "shell/plugins/outcome.h"
#include "shell/plugins/shell_plugins.h"

namespace qv::shell::plugins {
namespace {

using Handler = Json (*)(const PluginHost& host);

// The array size must equal the number of entries. The lambdas capture nothing, so they convert to
// the plain function pointer Handler, and that lets the table be constexpr.
constexpr std::array<std::pair<std::string_view, Handler>, 6> kCommands{{
    {"name", [](const PluginHost& h) { return Json(h.package_name()); }},
    {"version", [](const PluginHost& h) { return Json(h.package_version()); }},
    {"identifier", [](const PluginHost& h) { return Json(h.identifier()); }},
    {"shell_version", [](const PluginHost&) { return Json(std::string(kShellVersion)); }},
    // No installer records its package type for this shell, so there is nothing to report.
    {"bundle_type", [](const PluginHost&) { return Json(nullptr); }},
    {"supports_multiple_windows", [](const PluginHost&) { return Json(true); }},
}};

class AppPlugin final : public acl::CommandPlugin {
 public:
  explicit AppPlugin(PluginHost& host) : host_(host) {}
  std::string_view name() const override { return "app"; }
  // The call's arguments are never read. A name that is not in kCommands gives nullopt, not a
  // rejection.
  std::optional<acl::CommandOutcome> invoke(const acl::Invocation& call) override {
    for (const auto& [command, handler] : kCommands) {
      if (command == call.command)
        return acl::CommandOutcome::resolved(to_json_text(handler(host_)));
    }
    return std::nullopt;
  }

 private:
  // The plugin holds a reference, so the host passed to make_app_plugin must outlive the plugin.
  PluginHost& host_;
};

class CommandlessPlugin final : public acl::CommandPlugin {
 public:
  explicit CommandlessPlugin(std::string name) : name_(std::move(name)) {}
  std::string_view name() const override { return name_; }
  // Every command gives nullopt, so this plugin exists only under its name.
  std::optional<acl::CommandOutcome> invoke(const acl::Invocation&) override {
    return std::nullopt;
  }

 private:
  std::string name_;
};

}  // namespace

std::unique_ptr<acl::CommandPlugin> make_app_plugin(PluginHost& host) {
  return std::make_unique<AppPlugin>(host);
}

std::unique_ptr<acl::CommandPlugin> make_commandless_plugin(std::string name) {
  return std::make_unique<CommandlessPlugin>(std::move(name));
}

// Each unique_ptr from the factories converts to a shared_ptr as it is pushed.
std::vector<std::shared_ptr<acl::CommandPlugin>> make_shell_plugins(PluginHost& host) {
  std::vector<std::shared_ptr<acl::CommandPlugin>> all;
  all.push_back(make_app_plugin(host));
  all.push_back(make_commandless_plugin("event"));
  all.push_back(make_commandless_plugin("image"));
  all.push_back(make_commandless_plugin("menu"));
  all.push_back(make_path_plugin());
  all.push_back(make_commandless_plugin("resources"));
  all.push_back(make_commandless_plugin("tray"));
  all.push_back(make_commandless_plugin("webview"));
  all.push_back(make_window_plugin(host));
  return all;
}

}  // namespace qv::shell::plugins
