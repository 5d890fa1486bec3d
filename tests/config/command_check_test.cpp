// The authority's decisions for this application: the start page in window "main" may call the
// 98 commands; the local server's pages may call none.

#include <gtest/gtest.h>

#include "config/allowed_commands.h"
#include "config/app_context.h"
#include "page_address.h"
#include "shell/acl/page_command.h"
#include "test_plugins.h"

namespace qv::config {
namespace {

using shell::context::AppContext;

using qv::testing::EchoPlugin;
using shell::acl::CommandOutcome;
using shell::acl::OwnOrigin;
using shell::acl::PageCommand;

const AppContext& context() {
  static const AppContext c = build_context(shell::assets::AssetTable{});
  return c;
}

// Every plugin that a key of the table names is registered, as in the running application; the
// web-view plugin has no handler for internal_toggle_devtools.
const qv::testing::TestRegistry& plugins() {
  static const qv::testing::TestRegistry r = [] {
    qv::testing::TestRegistry registry;
    for (const char* name : {"app", "autostart", "event", "image", "menu", "path", "resources",
                             "tray", "window", "__CHANNEL__"}) {
      registry.add(std::make_unique<EchoPlugin>(name));
    }
    registry.add(std::make_unique<EchoPlugin>(
        "webview", std::set<std::string, std::less<>>{"internal_toggle_devtools"}));
    return registry;
  }();
  return r;
}

enum class Form { Windows, Linux };
OwnOrigin own(Form form) {
  return form == Form::Windows ? qv::testing::windows_own_origin()
                               : qv::testing::linux_own_origin();
}
const char* start_page(Form form) {
  return form == Form::Windows ? "http://quorvantelios.localhost/index.html"
                               : "quorvantelios://localhost/index.html";
}
constexpr const char* kServerPage = "http://127.0.0.1:3000/";

struct Decision {
  const char* what;
  std::string_view command;
  const char* page;  // nullptr: the start page of the form under test
  std::string_view window = "main";
  std::string_view webview = "main";
  CommandOutcome expected;
};

CommandOutcome admitted(std::string_view plugin, std::string_view command, std::size_t grants) {
  return CommandOutcome::resolved(EchoPlugin::echo(plugin, command, grants));
}
CommandOutcome not_allowed(std::string_view command) {
  return CommandOutcome::rejected("Command " + std::string(command) + " not allowed by ACL");
}
CommandOutcome not_found(std::string_view command) {
  return CommandOutcome::rejected("Command " + std::string(command) + " not found");
}

class CommandCheck : public ::testing::TestWithParam<Form> {
 protected:
  CommandOutcome check(std::string_view command, const char* page, std::string_view window,
                       std::string_view webview) {
    return shell::acl::admit_page_command(
        context().authority, own(GetParam()), plugins(), nullptr,
        PageCommand{command, "{}", window, webview,
                    qv::testing::page_at(page != nullptr ? page : start_page(GetParam()))});
  }
};

TEST_P(CommandCheck, DecisionsForPagesWindowsAndKeyVariants) {
  const std::vector<Decision> table{
      {"granted once", "plugin:window|show", nullptr, "main", "main",
       admitted("window", "show", 1)},
      {"granted twice", "plugin:window|scale_factor", nullptr, "main", "main",
       admitted("window", "scale_factor", 2)},
      {"autostart", "plugin:autostart|enable", nullptr, "main", "main",
       admitted("autostart", "enable", 1)},
      {"window close", "plugin:window|close", nullptr, "main", "main",
       not_allowed("plugin:window|close")},
      {"app exit", "plugin:app|exit", nullptr, "main", "main", not_allowed("plugin:app|exit")},
      {"create_webview", "plugin:webview|create_webview", nullptr, "main", "main",
       not_allowed("plugin:webview|create_webview")},
      {"log", "plugin:log|log", nullptr, "main", "main", not_allowed("plugin:log|log")},
      {"capital command", "plugin:window|Show", nullptr, "main", "main",
       not_allowed("plugin:window|Show")},
      {"capital plugin", "plugin:Window|show", nullptr, "main", "main",
       not_allowed("plugin:Window|show")},
      {"hyphen", "plugin:window|set-size", nullptr, "main", "main",
       not_allowed("plugin:window|set-size")},
      {"manifest key", "plugin:core:window|show", nullptr, "main", "main",
       not_allowed("plugin:core:window|show")},
      {"no bar", "plugin:window", nullptr, "main", "main", not_allowed("plugin:window")},
      {"empty command", "plugin:window|", nullptr, "main", "main", not_allowed("plugin:window|")},
      {"trailing blank", "plugin:window|show ", nullptr, "main", "main",
       not_allowed("plugin:window|show ")},
      {"granted, no handler", "plugin:webview|internal_toggle_devtools", nullptr, "main", "main",
       not_found("internal_toggle_devtools")},
      {"application command", "greet", nullptr, "main", "main", not_found("greet")},
      {"not a plugin prefix", " plugin:window|show", nullptr, "main", "main",
       not_found(" plugin:window|show")},
      {"application command, remote", "greet", kServerPage, "main", "main", not_allowed("greet")},
      {"remote", "plugin:window|show", kServerPage, "main", "main",
       not_allowed("plugin:window|show")},
      {"dev_url page", "plugin:app|version", "http://127.0.0.1:3000/", "main", "main",
       not_allowed("plugin:app|version")},
      {"localhost server", "plugin:app|version", "http://localhost:3000/", "main", "main",
       not_allowed("plugin:app|version")},
      {"other window", "plugin:window|show", nullptr, "other", "other",
       not_allowed("plugin:window|show")},
      {"window label case", "plugin:window|show", nullptr, "Main", "main",
       not_allowed("plugin:window|show")},
      {"window label prefix", "plugin:window|show", nullptr, "main2", "main",
       not_allowed("plugin:window|show")},
      {"other webview in main", "plugin:window|show", nullptr, "main", "side",
       admitted("window", "show", 1)},
      {"channel, local", shell::acl::kChannelFetchCommand, nullptr, "main", "main",
       admitted("__CHANNEL__", "fetch", 0)},
      {"channel, remote, other window", shell::acl::kChannelFetchCommand, kServerPage, "x", "x",
       admitted("__CHANNEL__", "fetch", 0)},
  };
  for (const Decision& d : table) {
    SCOPED_TRACE(d.what);
    EXPECT_EQ(check(d.command, d.page, d.window, d.webview), d.expected);
  }
}

TEST_P(CommandCheck, TheStartPageMayCallEveryKeyAndTheServerPagesNone) {
  for (const AllowedCommand& entry : kAllowedCommands) {
    SCOPED_TRACE(std::string(entry.key));
    const std::string_view rest = entry.key.substr(7);
    const auto bar = rest.find('|');
    const std::string_view plugin = rest.substr(0, bar);
    const std::string_view command = rest.substr(bar + 1);
    if (entry.key != "plugin:webview|internal_toggle_devtools") {
      EXPECT_EQ(check(entry.key, nullptr, "main", "main"), admitted(plugin, command, entry.grants));
    }
    EXPECT_EQ(check(entry.key, kServerPage, "main", "main"), not_allowed(entry.key));
  }
}

TEST_P(CommandCheck, TheOwnHostWithAPortIsAnotherServersPage) {
  // On Windows every *.localhost name reaches 127.0.0.1: with a port it is whatever listens.
  const char* page = GetParam() == Form::Windows ? "http://quorvantelios.localhost:3000/"
                                                 : "quorvantelios://localhost:1430/";
  EXPECT_EQ(check("plugin:window|show", page, "main", "main"), not_allowed("plugin:window|show"));
  EXPECT_EQ(check("plugin:autostart|enable", page, "main", "main"),
            not_allowed("plugin:autostart|enable"));
}

TEST(CommandCheckHttps, HttpsPagesOfTheWindowsOwnOriginAreLocal) {
  const auto outcome = shell::acl::admit_page_command(
      context().authority, qv::testing::windows_own_origin(), plugins(), nullptr,
      PageCommand{"plugin:window|show", "{}", "main", "main",
                  qv::testing::page_at("https://quorvantelios.localhost/index.html")});
  EXPECT_EQ(outcome, admitted("window", "show", 1));
}

TEST(CommandCheckPlugins, AnUnregisteredPluginIsNamedInTheRefusal) {
  qv::testing::TestRegistry only_window;
  only_window.add(std::make_unique<EchoPlugin>("window"));
  const auto outcome = shell::acl::admit_page_command(
      context().authority, qv::testing::linux_own_origin(), only_window, nullptr,
      PageCommand{"plugin:autostart|is_enabled", "{}", "main", "main",
                  qv::testing::page_at("quorvantelios://localhost/")});
  EXPECT_EQ(outcome, CommandOutcome::rejected("plugin autostart not found"));
}

INSTANTIATE_TEST_SUITE_P(BothOwnOrigins, CommandCheck,
                         ::testing::Values(Form::Windows, Form::Linux), [](const auto& param_info) {
                           return param_info.param == Form::Windows ? "Windows" : "Linux";
                         });

}  // namespace
}  // namespace qv::config
