#include "shell/acl/capability.h"

#include <gtest/gtest.h>

#include <array>

namespace qv::shell::acl {
namespace {

constexpr std::array<std::string_view, 1> kRun{"run"};
constexpr std::array<std::string_view, 1> kStop{"stop"};
constexpr std::array<std::string_view, 2> kSetA{"allow-run", "b:default"};
constexpr std::array<std::string_view, 1> kSetB{"a:allow-run"};
constexpr std::array<std::string_view, 1> kLoopA{"b:default"};
constexpr std::array<std::string_view, 1> kLoopB{"a:default"};
constexpr std::array<std::string_view, 1> kMain{"main"};

PermissionManifests two_manifests(std::span<const std::string_view> a_default,
                                  std::span<const std::string_view> b_default) {
  PermissionManifest a;
  a.default_set = PermissionSet{"default", "", a_default};
  a.permissions.insert("allow-run", Permission{"allow-run", kRun, {}, {}, {}, {}, 0});
  a.permissions.insert("deny-stop", Permission{"deny-stop", {}, kStop, {}, {}, {}, 0});
  PermissionManifest b;
  b.default_set = PermissionSet{"default", "", b_default};
  PermissionManifests m;
  m.insert("a", a);
  m.insert("core:b", b);  // a core plugin: its commands are keyed by "b"
  m.insert("b", b);
  return m;
}

TEST(Capability, OneGrantPerPathAndPerCommand) {
  const auto manifests = two_manifests(kSetA, kSetB);
  constexpr std::array<std::string_view, 3> perms{"a:default", "a:allow-run", "a:deny-stop"};
  const auto resolved = resolve_capability(manifests, Capability{kMain, {}, std::nullopt, perms});
  ASSERT_TRUE(resolved) << resolved.error().message;
  // a:default reaches allow-run directly and through b:default; then once more by name.
  ASSERT_EQ(resolved->allowed.size(), 1u);
  const auto& grants = resolved->allowed.at("plugin:a|run");
  ASSERT_EQ(grants.size(), 3u);
  EXPECT_EQ(grants[0], grants[2]);
  EXPECT_TRUE(grants[0].origin.is_local());
  EXPECT_EQ(grants[0].windows[0].text(), "main");
  ASSERT_EQ(resolved->denied.size(), 1u);
  EXPECT_EQ(resolved->denied.at("plugin:a|stop").size(), 1u);
}

TEST(Capability, RefusesCyclesUnknownNamesAndBareEntries) {
  const auto cyclic = two_manifests(kLoopA, kLoopB);
  constexpr std::array<std::string_view, 1> start{"a:default"};
  const auto loop = resolve_capability(cyclic, Capability{kMain, {}, std::nullopt, start});
  ASSERT_FALSE(loop);
  EXPECT_NE(loop.error().message.find("contains itself"), std::string::npos);

  const auto manifests = two_manifests(kSetA, kSetB);
  for (std::string_view entry : {"a:allow-fly", "zz:default", "allow-run", "a:other-set"}) {
    const std::array<std::string_view, 1> one{entry};
    EXPECT_FALSE(resolve_capability(manifests, Capability{kMain, {}, std::nullopt, one})) << entry;
  }
  constexpr std::array<std::string_view, 1> bad_pattern{"[main"};
  EXPECT_FALSE(resolve_capability(manifests, Capability{bad_pattern, {}, std::nullopt, start}));
}

TEST(Capability, CommandKeysDropTheCorePrefixOnly) {
  EXPECT_EQ(command_key("core:window", "set_size"), "plugin:window|set_size");
  EXPECT_EQ(command_key("autostart", "enable"), "plugin:autostart|enable");
  EXPECT_EQ(command_key("core", "x"), "plugin:core|x");
  EXPECT_EQ(command_key("notcore:a", "x"), "plugin:notcore:a|x");
}

}  // namespace
}  // namespace qv::shell::acl
