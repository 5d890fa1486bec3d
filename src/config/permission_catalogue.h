#pragma once
// The twelve permission manifests of the shell's plugins, in key order, as constant data; and the
// checks that the compiler makes of them, so that a mistyped command or member fails the build.

#include <array>
#include <cstddef>
#include <string_view>

#include "config/manifest_data.h"
#include "config/manifest_window.h"
#include "config/manifests_app_event_image.h"
#include "config/manifests_menu_path_resources.h"
#include "config/manifests_tray_webview.h"

namespace qv::config {

namespace manifests {

// The start-at-login plugin, which the launcher registers.
inline constexpr auto kAutostartCommands =
    std::to_array<std::string_view>({"disable", "enable", "is_enabled"});
inline constexpr auto kAutostartDefault =
    std::to_array<std::string_view>({"allow-enable", "allow-disable", "allow-is-enabled"});

// The umbrella manifest: no commands; its default set names the nine core plugins' sets.
inline constexpr std::array<std::string_view, 0> kCoreCommands{};
inline constexpr auto kCoreDefault = std::to_array<std::string_view>({
    "core:path:default",
    "core:event:default",
    "core:window:default",
    "core:webview:default",
    "core:app:default",
    "core:image:default",
    "core:resources:default",
    "core:menu:default",
    "core:tray:default",
});

// Data only: no plugin of this name is registered and nothing grants its permissions.
inline constexpr auto kLogCommands = std::to_array<std::string_view>({"log"});
inline constexpr auto kLogDefault = std::to_array<std::string_view>({"allow-log"});

inline constexpr ManifestData kAutostart =
    manifest_data<kAutostartCommands, kAutostartDefault>("autostart");
inline constexpr ManifestData kCore = manifest_data<kCoreCommands, kCoreDefault>("core");
inline constexpr ManifestData kLog = manifest_data<kLogCommands, kLogDefault>("log");

}  // namespace manifests

// In key order, which is also the order of building.
inline constexpr std::array<ManifestData, 12> kPermissionCatalogue{
    manifests::kAutostart, manifests::kCore,    manifests::kApp,    manifests::kEvent,
    manifests::kImage,     manifests::kMenu,    manifests::kPath,   manifests::kResources,
    manifests::kTray,      manifests::kWebview, manifests::kWindow, manifests::kLog,
};

inline constexpr std::size_t kManifestCount = 12;
inline constexpr std::size_t kCommandCount = 169;
inline constexpr std::size_t kPermissionCount = 338;

namespace catalogue_checks {

constexpr bool is_command_name(std::string_view c) {
  if (c.empty()) return false;
  for (char ch : c) {
    if (!((ch >= 'a' && ch <= 'z') || ch == '_')) return false;
  }
  return true;
}

template <class List>
constexpr bool strictly_ascending(const List& list) {
  for (std::size_t i = 1; i < list.size(); ++i) {
    if (!(list[i - 1] < list[i])) return false;
  }
  return true;
}

constexpr bool contains(std::span<const std::string_view> list, std::string_view item) {
  for (std::string_view x : list) {
    if (x == item) return true;
  }
  return false;
}

constexpr bool is_manifest_key(std::string_view key) {
  for (const ManifestData& m : kPermissionCatalogue) {
    if (m.key == key) return true;
  }
  return false;
}

// A member of a default set: an allow- permission of the same manifest, or the qualified name of
// another manifest's default set. Never a deny- permission; no member twice.
constexpr bool default_set_is_sound(const ManifestData& m) {
  for (std::size_t i = 0; i < m.default_set.size(); ++i) {
    const std::string_view member = m.default_set[i];
    for (std::size_t j = 0; j < i; ++j) {
      if (m.default_set[j] == member) return false;
    }
    const auto colon = member.rfind(':');
    if (colon == std::string_view::npos) {
      if (!contains(m.allow_ids, member)) return false;
    } else {
      const std::string_view key = member.substr(0, colon);
      if (member.substr(colon + 1) != "default" || key == m.key || !is_manifest_key(key)) {
        return false;
      }
    }
  }
  return true;
}

constexpr bool manifest_is_sound(const ManifestData& m) {
  if (!strictly_ascending(m.commands) || !strictly_ascending(m.allow_ids) ||
      !strictly_ascending(m.deny_ids)) {
    return false;
  }
  if (m.permissions.size() != 2 * m.commands.size()) return false;
  for (std::size_t i = 1; i < m.permissions.size(); ++i) {
    if (!(m.permissions[i - 1].key < m.permissions[i].key)) return false;
  }
  for (const auto& entry : m.permissions) {
    if (entry.key != entry.value.identifier) return false;
  }
  for (std::size_t i = 0; i < m.commands.size(); ++i) {
    if (!is_command_name(m.commands[i])) return false;
    if (!shell::acl::names_command(m.allow_ids[i], shell::acl::kAllowPrefix, m.commands[i]) ||
        !shell::acl::names_command(m.deny_ids[i], shell::acl::kDenyPrefix, m.commands[i])) {
      return false;
    }
  }
  return default_set_is_sound(m);
}

constexpr bool catalogue_is_sound() {
  std::size_t commands = 0;
  for (std::size_t i = 0; i < kPermissionCatalogue.size(); ++i) {
    const ManifestData& m = kPermissionCatalogue[i];
    if (i > 0 && !(kPermissionCatalogue[i - 1].key < m.key)) return false;
    if (!manifest_is_sound(m)) return false;
    commands += m.commands.size();
  }
  return commands == kCommandCount;
}

static_assert(kPermissionCatalogue.size() == kManifestCount);
static_assert(catalogue_is_sound());
static_assert(kPermissionCount == 2 * kCommandCount);

}  // namespace catalogue_checks

}  // namespace qv::config
