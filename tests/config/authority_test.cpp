// The authority's decisions on small authorities built here, where the application's own data
// cannot reach: denied grants, remote grants, webview patterns, gaps between matching grants.

#include "shell/acl/authority.h"

#include <gtest/gtest.h>

#include <array>

#include "page_address.h"
#include "shell/acl/page_command.h"
#include "test_plugins.h"

namespace qv::shell::acl {
namespace {

using qv::testing::EchoPlugin;
using qv::testing::linux_own_origin;
using qv::testing::page_at;

PatternList patterns(std::initializer_list<std::string_view> texts) {
  PatternList out;
  for (std::string_view t : texts) out.push_back(GlobPattern::compile(t).value());
  return out;
}

CommandGrant local_grant(std::initializer_list<std::string_view> windows,
                         std::initializer_list<std::string_view> webviews = {}) {
  return CommandGrant{std::nullopt, patterns(windows), patterns(webviews), CommandOrigin::local()};
}

CommandGrant remote_grant(std::string_view url, std::initializer_list<std::string_view> windows) {
  return CommandGrant{std::nullopt,
                      patterns(windows),
                      {},
                      CommandOrigin::remote(RemoteUrlPattern::compile(url).value())};
}

const PageOrigin kLocal{PageOrigin::Kind::Local, ""};
PageOrigin remote(std::string url) {
  return {PageOrigin::Kind::Remote, std::move(url)};
}

TEST(SortedMap, OrdersByBytesWithAPrefixFirstAndHandsBackReplacedValues) {
  SortedMap<std::string_view, int> map;
  EXPECT_FALSE(map.insert("core:app", 1));
  EXPECT_FALSE(map.insert("core", 2));
  EXPECT_FALSE(map.insert("Core", 3));
  EXPECT_FALSE(map.insert("core:", 4));
  EXPECT_FALSE(map.insert("autostart", 5));
  EXPECT_FALSE(map.insert("core\xc3\xa9", 6));  // bytes above 0x7f sort after ASCII
  std::vector<std::string_view> keys;
  for (const auto& e : map) keys.push_back(e.key);
  EXPECT_EQ(keys, (std::vector<std::string_view>{"Core", "autostart", "core", "core:", "core:app",
                                                 "core\xc3\xa9"}));

  const std::string second_key = "core";  // same text, other storage
  const std::optional<int> old = map.insert(second_key, 7);
  ASSERT_TRUE(old);
  EXPECT_EQ(*old, 2);
  EXPECT_EQ(*map.find("core"), 7);
  EXPECT_EQ(map.size(), 6u);
  // The key already stored stays.
  for (const auto& e : map) {
    if (e.key == "core") {
      EXPECT_NE(e.key.data(), second_key.data());
    }
  }
  EXPECT_EQ(map.find("cor"), nullptr);
}

TEST(SortedMap, AMapOverConstantEntriesCopiesThemOnTheFirstInsert) {
  using Map = SortedMap<std::string_view, int>;
  static constexpr std::array<Map::Entry, 3> kEntries{{{"a", 1}, {"b", 2}, {"c", 3}}};
  Map map = Map::over_constant(kEntries);
  EXPECT_EQ(map.begin(), kEntries.data());
  EXPECT_EQ(*map.find("b"), 2);
  Map copy = map;
  EXPECT_EQ(map.insert("b", 20), std::optional<int>(2));
  EXPECT_FALSE(map.insert("bb", 25));
  EXPECT_NE(map.begin(), kEntries.data());
  EXPECT_EQ(*map.find("b"), 20);
  EXPECT_EQ(map.size(), 4u);
  EXPECT_EQ(kEntries[1].value, 2);
  EXPECT_EQ(copy.begin(), kEntries.data());
  Map moved = std::move(map);
  EXPECT_EQ(*moved.find("bb"), 25);
}

TEST(InlineList, KeepsOrderWhenItMovesToTheHeap) {
  InlineList<std::string, 2> list{"a", "b"};
  list.push_back("c");
  list.push_back("d");
  InlineList<std::string, 2> copy = list;
  InlineList<std::string, 2> moved = std::move(list);
  EXPECT_EQ(moved, copy);
  EXPECT_EQ(std::vector<std::string>(copy.begin(), copy.end()),
            (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_TRUE(list.empty());  // NOLINT: a moved-from list is empty by contract
  InlineList<std::string, 2> small{"x"};
  small = copy;
  EXPECT_EQ(small.size(), 4u);
  copy = InlineList<std::string, 2>{"y"};
  EXPECT_EQ(copy.size(), 1u);
  EXPECT_EQ(copy[0], "y");
}

class FixtureAuthority : public ::testing::Test {
 protected:
  static CommandAuthority make() {
    ResolvedPermissions r;
    GrantList shown;
    shown.push_back(local_grant({"main"}));
    r.allowed_commands.insert("plugin:x|show", shown);

    GrantList denied_allowed;
    denied_allowed.push_back(local_grant({"main"}));
    r.allowed_commands.insert("plugin:x|secret", denied_allowed);
    GrantList denial;
    denial.push_back(local_grant({"nowhere"}));  // labels play no part in a denial
    r.denied_commands.insert("plugin:x|secret", denial);

    GrantList remote_only;
    remote_only.push_back(remote_grant("https://*.example.com/*", {"main"}));
    r.allowed_commands.insert("plugin:x|fetch", remote_only);
    GrantList remote_denial;
    remote_denial.push_back(remote_grant("https://bad.example.com/*", {"*"}));
    r.denied_commands.insert("plugin:x|fetch", remote_denial);

    GrantList gapped;  // matching grants with one between them that does not match
    gapped.push_back(local_grant({"main"}));
    gapped.push_back(local_grant({"other"}));
    gapped.push_back(local_grant({"m*"}));
    r.allowed_commands.insert("plugin:x|gapped", gapped);

    GrantList by_webview;
    by_webview.push_back(local_grant({}, {"panel-?"}));
    r.allowed_commands.insert("plugin:x|panel", by_webview);
    return build_command_authority(PermissionManifests{}, std::move(r));
  }
  CommandAuthority authority = make();
};

TEST_F(FixtureAuthority, ADeniedGrantRefusesTheCommandInEveryWindow) {
  EXPECT_FALSE(find_command_grants(authority, "plugin:x|secret", "main", "main", kLocal));
  EXPECT_TRUE(find_command_grants(authority, "plugin:x|show", "main", "main", kLocal));
}

TEST_F(FixtureAuthority, RemoteGrantsMatchTheirAddressesOnly) {
  EXPECT_TRUE(find_command_grants(authority, "plugin:x|fetch", "main", "main",
                                  remote("https://app.example.com/page")));
  EXPECT_FALSE(find_command_grants(authority, "plugin:x|fetch", "main", "main",
                                   remote("https://bad.example.com/page")));  // denied
  EXPECT_FALSE(find_command_grants(authority, "plugin:x|fetch", "main", "main",
                                   remote("http://app.example.com/page")));
  EXPECT_FALSE(find_command_grants(authority, "plugin:x|fetch", "main", "main", kLocal));
  EXPECT_FALSE(find_command_grants(authority, "plugin:x|show", "main", "main",
                                   remote("https://app.example.com/page")));
}

TEST_F(FixtureAuthority, MatchingGrantsAreCopiedInListOrderAcrossGaps) {
  const auto grants = find_command_grants(authority, "plugin:x|gapped", "main", "main", kLocal);
  ASSERT_TRUE(grants);
  ASSERT_EQ(grants->size(), 2u);
  EXPECT_EQ((*grants)[0].windows[0].text(), "main");
  EXPECT_EQ((*grants)[1].windows[0].text(), "m*");
  const GrantMatch match = match_command_grants(authority, "plugin:x|gapped", "mine", "mine",
                                                PageOrigin::Kind::Local, "");
  ASSERT_EQ(match.grants.size(), 1u);
  EXPECT_EQ(match.grants[0].windows[0].text(), "m*");
}

TEST_F(FixtureAuthority, AWebviewPatternAdmitsWhateverTheWindow) {
  EXPECT_TRUE(find_command_grants(authority, "plugin:x|panel", "any", "panel-1", kLocal));
  EXPECT_FALSE(find_command_grants(authority, "plugin:x|panel", "panel-1", "panel-10", kLocal));
}

TEST_F(FixtureAuthority, DispatchesAdmittedCommandsAndRefusesWithTheThreeTexts) {
  qv::testing::TestRegistry plugins;
  plugins.add(std::make_unique<EchoPlugin>("x", std::set<std::string, std::less<>>{"show"}));
  const OwnOrigin own = linux_own_origin();
  auto run = [&](std::string_view command, std::string_view page) {
    return admit_page_command(authority, own, plugins, nullptr,
                              PageCommand{command, "{}", "main", "main", page_at(page)});
  };
  const char* local = "quorvantelios://localhost/index.html";
  EXPECT_EQ(run("plugin:x|show", local), CommandOutcome::rejected("Command show not found"));
  EXPECT_EQ(run("plugin:x|gapped", local),
            CommandOutcome::resolved(EchoPlugin::echo("x", "gapped", 2)));
  EXPECT_EQ(run("plugin:x|secret", local),
            CommandOutcome::rejected("Command plugin:x|secret not allowed by ACL"));
  EXPECT_EQ(run("plugin:x|fetch", "https://app.example.com/"),
            CommandOutcome::resolved(EchoPlugin::echo("x", "fetch", 1)));

  qv::testing::TestRegistry none;
  EXPECT_EQ(
      admit_page_command(authority, own, none, nullptr,
                         PageCommand{"plugin:x|gapped", "{}", "main", "main", page_at(local)}),
      CommandOutcome::rejected("plugin x not found"));
}

TEST_F(FixtureAuthority, ApplicationCommandsAreCheckedFromRemotePagesOrWhenAskedTo) {
  qv::testing::TestRegistry plugins;
  qv::testing::EchoAppHandler app;
  const OwnOrigin own = linux_own_origin();
  const PageCommand local{"greet", "{}", "main", "main", page_at("quorvantelios://localhost/")};
  const PageCommand remote_page{"greet", "{}", "main", "main", page_at("http://127.0.0.1:3000/")};
  EXPECT_EQ(admit_page_command(authority, own, plugins, &app, local),
            CommandOutcome::resolved("\"hello\""));
  EXPECT_EQ(admit_page_command(authority, own, plugins, &app, remote_page),
            CommandOutcome::rejected("Command greet not allowed by ACL"));

  ResolvedPermissions r;
  r.app_acl_enabled = true;
  GrantList greet;
  greet.push_back(local_grant({"main"}));
  r.allowed_commands.insert("greet", greet);
  const CommandAuthority strict = build_command_authority({}, std::move(r));
  EXPECT_EQ(admit_page_command(strict, own, plugins, &app, local),
            CommandOutcome::resolved("\"hello\""));
  const PageCommand other{"wave", "{}", "main", "main", page_at("quorvantelios://localhost/")};
  EXPECT_EQ(admit_page_command(strict, own, plugins, &app, other),
            CommandOutcome::rejected("Command wave not allowed by ACL"));
}

TEST_F(FixtureAuthority, TheChannelCommandEscapesTheCheckFromAnyPage) {
  qv::testing::TestRegistry plugins;
  const OwnOrigin own = linux_own_origin();
  const PageCommand remote_page{kChannelFetchCommand, "{}", "other", "other",
                                page_at("http://127.0.0.1:3000/")};
  EXPECT_EQ(admit_page_command(authority, own, plugins, nullptr, remote_page),
            CommandOutcome::rejected("plugin __CHANNEL__ not found"));
  plugins.add(std::make_unique<EchoPlugin>("__CHANNEL__"));
  EXPECT_EQ(admit_page_command(authority, own, plugins, nullptr, remote_page),
            CommandOutcome::resolved(EchoPlugin::echo("__CHANNEL__", "fetch", 0)));
  // Only the exact text escapes.
  const PageCommand near{"plugin:__CHANNEL__|fetch2", "{}", "main", "main",
                         page_at("http://127.0.0.1:3000/")};
  EXPECT_EQ(admit_page_command(authority, own, plugins, nullptr, near),
            CommandOutcome::rejected("Command plugin:__CHANNEL__|fetch2 not allowed by ACL"));
}

}  // namespace
}  // namespace qv::shell::acl
