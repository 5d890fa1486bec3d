#pragma once
// The compile-time form of one plugin's permission manifest: its key, its commands in byte order
// and its default set in stored order. The permissions follow from the commands by the naming
// rule (shell/acl/permission_identifiers.h); their identifiers are made by the compiler.

#include <span>
#include <string_view>

#include "shell/acl/derived_permissions.h"
#include "shell/acl/permission.h"
#include "shell/acl/permission_identifiers.h"

namespace qv::config {

struct ManifestData {
  std::string_view key;                           // "core:window"
  std::span<const std::string_view> commands;     // byte order
  std::span<const std::string_view> allow_ids;    // "allow-<command>", same order
  std::span<const std::string_view> deny_ids;     // "deny-<command>", same order
  std::span<const std::string_view> default_set;  // members in stored order
  // The permission map's entries, in key order: all allow- permissions, then all deny- ones.
  std::span<const shell::acl::PermissionMap::Entry> permissions;
};

template <const auto& Commands, const auto& DefaultSet>
constexpr ManifestData manifest_data(std::string_view key) {
  using Ids = shell::acl::PermissionIdentifiers<Commands>;
  return {key,       Commands,   Ids::allow,
          Ids::deny, DefaultSet, shell::acl::DerivedPermissions<Commands>::entries};
}

}  // namespace qv::config
