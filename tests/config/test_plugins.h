/*
 * Test doubles for the command check's plugin lookup. EchoPlugin answers with a quoted string
 * naming itself, the command and how many grants came with the call. TestRegistry owns plugins
 * keyed by their own name and hands out non-owning pointers to them. EchoAppHandler answers only
 * the command greet. A test fills the registry and compares outcomes with EchoPlugin::echo.
 */
#pragma once
// Plugins for the command check: each answers with what reached it, so a test sees the command
// name and the grants that travelled with it.

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "shell/acl/command_plugin.h"

namespace qv::testing {

class EchoPlugin : public shell::acl::CommandPlugin {
 public:
  // Handles every command except those in `unhandled`.
  explicit EchoPlugin(std::string name, std::set<std::string, std::less<>> unhandled = {})
      : name_(std::move(name)), unhandled_(std::move(unhandled)) {}

  std::string_view name() const override { return name_; }
  std::optional<shell::acl::CommandOutcome> invoke(const shell::acl::Invocation& call) override {
    // A command in the unhandled set yields nullopt rather than an outcome, so a test can take the
    // path where a plugin declines.
    if (unhandled_.contains(call.command)) return std::nullopt;
    return shell::acl::CommandOutcome::resolved(echo(name_, call.command, call.grants.size()));
  }

  // For example echo("fs", "read", 2) gives the text "fs|read|2" including the surrounding double
  // quotes.
  static std::string echo(std::string_view plugin, std::string_view command, std::size_t grants) {
    return "\"" + std::string(plugin) + "|" + std::string(command) + "|" + std::to_string(grants) +
           "\"";
  }

 private:
  std::string name_;
  std::set<std::string, std::less<>> unhandled_;
};

class TestRegistry : public shell::acl::PluginRegistry {
 public:
  void add(std::unique_ptr<shell::acl::CommandPlugin> plugin) {
    // The name is copied first because the right side of the assignment below is evaluated before
    // the subscript, so plugin would already be empty.
    const std::string name(plugin->name());
    // A plugin with a name already present replaces the earlier one, which is then destroyed.
    plugins_[name] = std::move(plugin);
  }
  shell::acl::CommandPlugin* find(std::string_view name) const override {
    auto at = plugins_.find(name);
    // An unknown name gives nullptr; the pointer stays valid only while the registry holds the
    // plugin.
    return at == plugins_.end() ? nullptr : at->second.get();
  }

 private:
  // std::less<> lets find look up a string_view without building a std::string.
  std::map<std::string, std::unique_ptr<shell::acl::CommandPlugin>, std::less<>> plugins_;
};

class EchoAppHandler : public shell::acl::AppCommandHandler {
 public:
  std::optional<shell::acl::CommandOutcome> invoke(std::string_view command,
                                                   std::string_view) override {
    if (command != "greet") return std::nullopt;
    return shell::acl::CommandOutcome::resolved("\"hello\"");
  }
};

}  // namespace qv::testing
