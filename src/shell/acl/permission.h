#pragma once
// The permission model of the shell's plugins: named permissions that allow or deny commands,
// named sets of them, and one manifest per plugin.
//
// Permission data is compiled in, so the records refer to constant text and constant lists of the
// program (views) instead of owning copies: building the manifests then costs one allocation per
// map, not one per text. Whoever builds these records keeps the viewed data alive for as long as
// the records (static storage in this application).

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "shell/acl/sorted_map.h"

namespace qv::shell::acl {

// A JSON value kept as its text. No permission of this application carries one.
using JsonText = std::string_view;

enum class Platform : std::uint8_t { Linux, MacOS, Windows, Android, IOS };

struct PermissionScope {
  std::optional<std::span<const JsonText>> allow;
  std::optional<std::span<const JsonText>> deny;
};

struct Permission {
  std::string_view identifier;              // "allow-set-size"; equal to its key in the manifest
  std::span<const std::string_view> allow;  // command names as the plugin spells them
  std::span<const std::string_view> deny;
  std::optional<std::string_view> description;
  PermissionScope scope;
  std::optional<std::span<const Platform>> platforms;
  std::uint64_t version = 0;
};

struct PermissionSet {
  std::string_view identifier;   // "default"
  std::string_view description;  // always present; may be empty
  // Members in their stored order: identifiers of the same manifest, or qualified names
  // ("core:window:default") of another manifest.
  std::span<const std::string_view> permissions;
};

using PermissionMap = SortedMap<std::string_view, Permission>;
using PermissionSetMap = SortedMap<std::string_view, PermissionSet>;

struct PermissionManifest {
  std::optional<PermissionSet> default_set;
  std::optional<JsonText> scope_schema;
  PermissionMap permissions;
  PermissionSetMap sets;  // further sets besides the default set
};

// Keyed by plugin key: "core:window", "autostart", ...
using PermissionManifests = SortedMap<std::string_view, PermissionManifest>;

// "core:window:default" -> manifest key "core:window", identifier "default". Identifiers hold no
// colon, so the split is at the last one; a bare identifier has no manifest key.
struct QualifiedName {
  std::optional<std::string_view> manifest;
  std::string_view identifier;
};
constexpr QualifiedName split_qualified_name(std::string_view name) {
  const auto colon = name.rfind(':');
  if (colon == std::string_view::npos) return {std::nullopt, name};
  return {name.substr(0, colon), name.substr(colon + 1)};
}

// The plugin part of a command key: the manifest key without a leading "core:".
constexpr std::string_view plugin_name_of(std::string_view manifest_key) {
  constexpr std::string_view core = "core:";
  if (manifest_key.starts_with(core)) return manifest_key.substr(core.size());
  return manifest_key;
}

}  // namespace qv::shell::acl
