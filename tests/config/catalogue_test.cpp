// The permission manifests as built, and the drift test: MAIN_WINDOW_CAPABILITY resolved from
// them must give exactly the compiled-in command table.

#include <gtest/gtest.h>

#include <set>

#include "config/allowed_commands.h"
#include "config/permission_catalogue.h"
#include "config/permission_manifests.h"
#include "shell/acl/capability.h"

namespace qv::config {
namespace {

using shell::acl::PermissionManifest;

const shell::acl::PermissionManifests& manifests() {
  static const shell::acl::PermissionManifests m = build_permission_manifests();
  return m;
}

const PermissionManifest& manifest(std::string_view key) {
  const PermissionManifest* m = manifests().find(key);
  if (m == nullptr) throw std::runtime_error("no manifest " + std::string(key));
  return *m;
}

std::vector<std::string_view> members(std::string_view key) {
  const auto& set = *manifest(key).default_set;
  return {set.permissions.begin(), set.permissions.end()};
}

TEST(PermissionManifests, TwelveManifestsInByteOrderWithTheirCounts) {
  struct Row {
    std::string_view key;
    std::size_t permissions;
    std::size_t default_members;
  };
  const std::vector<Row> expected{
      {"autostart", 6, 3},     {"core", 0, 9},           {"core:app", 32, 8},
      {"core:event", 8, 4},    {"core:image", 10, 5},    {"core:menu", 44, 22},
      {"core:path", 16, 8},    {"core:resources", 2, 1}, {"core:tray", 24, 12},
      {"core:webview", 36, 4}, {"core:window", 158, 28}, {"log", 2, 1},
  };
  ASSERT_EQ(manifests().size(), expected.size());
  std::size_t permissions = 0;
  std::size_t i = 0;
  for (const auto& [key, m] : manifests()) {
    SCOPED_TRACE(std::string(key));
    EXPECT_EQ(key, expected[i].key);
    EXPECT_EQ(m.permissions.size(), expected[i].permissions);
    ASSERT_TRUE(m.default_set);
    EXPECT_EQ(m.default_set->identifier, "default");
    EXPECT_EQ(m.default_set->description, "");
    EXPECT_EQ(m.default_set->permissions.size(), expected[i].default_members);
    EXPECT_TRUE(m.sets.empty());
    EXPECT_FALSE(m.scope_schema);
    permissions += m.permissions.size();
    ++i;
  }
  EXPECT_EQ(permissions, 338u);
  EXPECT_EQ(permissions / 2, 169u);
}

TEST(PermissionManifests, EveryPermissionFollowsTheRuleAllowHalfFirst) {
  for (const auto& [key, m] : manifests()) {
    SCOPED_TRACE(std::string(key));
    const std::size_t half = m.permissions.size() / 2;
    std::size_t n = 0;
    std::vector<std::string_view> allowed;
    for (const auto& [id, p] : m.permissions) {
      EXPECT_EQ(id, p.identifier);
      EXPECT_FALSE(p.description);
      EXPECT_FALSE(p.scope.allow);
      EXPECT_FALSE(p.scope.deny);
      EXPECT_FALSE(p.platforms);
      EXPECT_EQ(p.version, 0u);
      const bool allow_half = n < half;
      ASSERT_EQ(p.allow.size(), allow_half ? 1u : 0u) << id;
      ASSERT_EQ(p.deny.size(), allow_half ? 0u : 1u) << id;
      const std::string_view command = allow_half ? p.allow[0] : p.deny[0];
      std::string expected(allow_half ? "allow-" : "deny-");
      for (char c : command) expected += c == '_' ? '-' : c;
      EXPECT_EQ(id, expected);
      // The n-th deny- permission denies what the n-th allow- permission allows.
      if (allow_half) {
        allowed.push_back(command);
      } else {
        EXPECT_EQ(command, allowed[n - half]);
      }
      ++n;
    }
  }
}

TEST(PermissionManifests, DefaultSetsKeepTheirStoredOrder) {
  EXPECT_EQ(members("autostart"),
            (std::vector<std::string_view>{"allow-enable", "allow-disable", "allow-is-enabled"}));
  EXPECT_EQ(members("core"),
            (std::vector<std::string_view>{
                "core:path:default", "core:event:default", "core:window:default",
                "core:webview:default", "core:app:default", "core:image:default",
                "core:resources:default", "core:menu:default", "core:tray:default"}));
  EXPECT_EQ(members("core:event"), (std::vector<std::string_view>{"allow-listen", "allow-unlisten",
                                                                  "allow-emit", "allow-emit-to"}));
  EXPECT_EQ(members("core:webview"), (std::vector<std::string_view>{
                                         "allow-get-all-webviews", "allow-webview-position",
                                         "allow-webview-size", "allow-internal-toggle-devtools"}));
  struct Ends {
    std::string_view key, first, last;
  };
  for (const Ends& e :
       {Ends{"core:app", "allow-version", "allow-supports-multiple-windows"},
        Ends{"core:image", "allow-new", "allow-size"},
        Ends{"core:menu", "allow-new", "allow-set-icon"},
        Ends{"core:path", "allow-resolve-directory", "allow-is-absolute"},
        Ends{"core:resources", "allow-close", "allow-close"},
        Ends{"core:tray", "allow-new", "allow-set-show-menu-on-left-click"},
        Ends{"core:window", "allow-get-all-windows", "allow-internal-toggle-maximize"},
        Ends{"log", "allow-log", "allow-log"}}) {
    SCOPED_TRACE(std::string(e.key));
    const auto list = members(e.key);
    EXPECT_EQ(list.front(), e.first);
    EXPECT_EQ(list.back(), e.last);
  }
}

TEST(PermissionManifests, LookupsOfNamedPermissions) {
  for (std::string_view key : {"autostart", "core:menu", "core:window"}) {
    const auto* p = manifest(key).permissions.find("allow-is-enabled");
    ASSERT_NE(p, nullptr) << key;
    EXPECT_EQ(p->allow[0], "is_enabled");
  }
  EXPECT_EQ(manifest("core:app").permissions.find("allow-exit")->allow[0], "exit");
  const auto* deny = manifest("core:app").permissions.find("deny-shell-version");
  ASSERT_NE(deny, nullptr);
  EXPECT_TRUE(deny->allow.empty());
  EXPECT_EQ(deny->deny[0], "shell_version");
  EXPECT_EQ(manifest("core:event").permissions.find("allow-emit")->allow[0], "emit");
  EXPECT_EQ(manifest("core:event").permissions.find("allow-emit-to")->allow[0], "emit_to");
  EXPECT_EQ(manifest("core:menu").permissions.find("allow-set-as-windows-menu-for-nsapp")->allow[0],
            "set_as_windows_menu_for_nsapp");
  EXPECT_EQ(manifest("core:window")
                .permissions.find("allow-set-visible-on-all-workspaces")
                ->identifier.size(),
            35u);
  EXPECT_EQ(manifest("core:tray").permissions.find("allow-set-show-menu-on-left-click")->allow[0],
            "set_show_menu_on_left_click");
  EXPECT_EQ(manifest("core:tray").permissions.find("allow-set_show_menu_on_left_click"), nullptr);
  EXPECT_EQ(manifest("core").permissions.find("allow-log"), nullptr);
  EXPECT_EQ(manifests().find("tray"), nullptr);
  EXPECT_EQ(manifests().find("webview"), nullptr);

  std::size_t longest = 0;
  for (const auto& [key, m] : manifests()) {
    for (const auto& [id, p] : m.permissions) longest = std::max(longest, id.size());
  }
  EXPECT_EQ(longest, 35u);
}

TEST(PermissionManifests, AnInsertUnderAPresentKeyReplacesTheManifest) {
  auto map = build_permission_manifests();
  const auto old = map.insert("log", PermissionManifest{});
  ASSERT_TRUE(old);
  EXPECT_EQ(old->permissions.size(), 2u);
  EXPECT_TRUE(map.find("log")->permissions.empty());
  EXPECT_EQ(map.size(), 12u);
}

// --- drift -------------------------------------------------------------------------------------

TEST(AllowedCommands, TheCompiledInTableIsTheResolvedCapability) {
  const auto resolved = shell::acl::resolve_capability(manifests(), MAIN_WINDOW_CAPABILITY);
  ASSERT_TRUE(resolved) << resolved.error().message;
  EXPECT_TRUE(resolved->denied.empty());

  const shell::acl::CommandTable table = build_allowed_commands(kMainWindowPattern, {});
  ASSERT_EQ(table.size(), resolved->allowed.size());
  auto built = table.begin();
  std::size_t grants = 0;
  for (const auto& [key, list] : resolved->allowed) {
    SCOPED_TRACE(key);
    EXPECT_EQ(built->key, key);
    ASSERT_EQ(built->value.size(), list.size());
    for (std::size_t i = 0; i < list.size(); ++i) EXPECT_EQ(built->value[i], list[i]);
    grants += list.size();
    ++built;
  }
  EXPECT_EQ(table.size(), 98u);
  EXPECT_EQ(grants, 101u);
  EXPECT_EQ(table.front().key, "plugin:app|bundle_type");
  EXPECT_EQ(table.back().key, "plugin:window|title");
}

TEST(AllowedCommands, GrantsAreForWindowMainAndLocalPagesEachWithItsOwnPattern) {
  const shell::acl::CommandTable table = build_allowed_commands(kMainWindowPattern, {});
  std::set<std::string_view> doubled;
  std::set<const void*> pattern_storage;
  for (const auto& [key, list] : table) {
    if (list.size() == 2) doubled.insert(key);
    for (const auto& grant : list) {
      EXPECT_FALSE(grant.scope);
      ASSERT_EQ(grant.windows.size(), 1u);
      EXPECT_EQ(grant.windows[0].text(), "main");
      pattern_storage.insert(grant.windows[0].text().data());
      EXPECT_TRUE(grant.webviews.empty());
      EXPECT_TRUE(grant.origin.is_local());
    }
  }
  EXPECT_EQ(doubled,
            (std::set<std::string_view>{"plugin:window|inner_size", "plugin:window|outer_position",
                                        "plugin:window|scale_factor"}));
  EXPECT_EQ(pattern_storage.size(), 101u);  // no compiled pattern is shared
}

TEST(AllowedCommands, CommandsTheCapabilityDoesNotReachHaveNoKey) {
  const shell::acl::CommandTable table = build_allowed_commands(kMainWindowPattern, {});
  std::size_t without_key = 0;
  for (const ManifestData& m : kPermissionCatalogue) {
    for (std::string_view c : m.commands) {
      if (!table.contains(shell::acl::command_key(m.key, c))) ++without_key;
    }
  }
  EXPECT_EQ(without_key, 71u);
  for (std::string_view key :
       {"plugin:window|close", "plugin:app|exit", "plugin:webview|create_webview", "plugin:log|log",
        "plugin:core:window|show", "plugin:window|set-size", "plugin:Window|show",
        "plugin:window"}) {
    EXPECT_FALSE(table.contains(key)) << key;
  }
}

}  // namespace
}  // namespace qv::config
