/*
 * Offers start-at-login to pages as three commands, enable, disable and is_enabled, each backed by
 * the platform's autostart functions. The plugin keeps the arguments to start with and, once
 * attach is called, a pointer to its host. Every command reads the package name from that host,
 * and enable also reads the executable path. invoke finds the command in a member-function table,
 * refuses it while no host is attached, and turns the Result into a resolved or rejected outcome;
 * an unknown command gives no outcome.
 */
#include <array>
#include <utility>

#include "shell/app.h"
#include "shell/plugins/autostart_entry.h"
#include "shell/plugins/outcome.h"
#include "shell/plugins/plugin_host.h"

namespace qv::shell {
namespace {

class AutostartPlugin final : public plugins::HostedPlugin {
 public:
  explicit AutostartPlugin(std::vector<std::string> args) : args_(std::move(args)) {}
  std::string_view name() const override { return "autostart"; }
  void attach(plugins::PluginHost& host) override { host_ = &host; }

  std::optional<acl::CommandOutcome> invoke(const acl::Invocation& call) override {
    using Command = Result<plugins::Json> (AutostartPlugin::*)();
    // The table is built inside a member function, which is what allows it to take the addresses
    // of private members.
    constexpr std::array<std::pair<std::string_view, Command>, 3> kCommands{{
        {"enable", &AutostartPlugin::enable},
        {"disable", &AutostartPlugin::disable},
        {"is_enabled", &AutostartPlugin::is_enabled},
    }};
    for (const auto& [command, run] : kCommands) {
      if (command != call.command) continue;
      // This check runs only after a name has matched, so an unknown command gives nullopt even
      // before attach.
      if (host_ == nullptr)
        return acl::CommandOutcome::rejected("autostart plugin is not attached");
      return plugins::to_outcome((this->*run)());
    }
    return std::nullopt;
  }

 private:
  Result<plugins::Json> enable() {
    auto exe = host_->executable_path();
    if (!exe) return Unexpected{exe.error()};
    // Every entry is enabled with the same args_ that were given at construction.
    auto done = plugins::autostart::enable({host_->package_name(), *exe, args_});
    if (!done) return Unexpected{done.error()};
    // Success resolves to the JSON text "null".
    return plugins::Json(nullptr);
  }
  Result<plugins::Json> disable() {
    auto done = plugins::autostart::disable(host_->package_name());
    if (!done) return Unexpected{done.error()};
    return plugins::Json(nullptr);
  }
  Result<plugins::Json> is_enabled() {
    auto on = plugins::autostart::is_enabled(host_->package_name());
    if (!on) return Unexpected{on.error()};
    return plugins::Json(*on);
  }

  std::vector<std::string> args_;
  plugins::PluginHost* host_ = nullptr;  // not owning: the runtime owns this plugin
};

}  // namespace

// The launcher kind only selects the mechanism on macOS; other systems have one.
std::unique_ptr<acl::CommandPlugin> make_autostart_plugin(LauncherKind,
                                                          std::vector<std::string> args) {
  return std::make_unique<AutostartPlugin>(std::move(args));
}

}  // namespace qv::shell
