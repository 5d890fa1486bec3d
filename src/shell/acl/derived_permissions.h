#pragma once
// The permission map of a plugin whose permissions all follow the naming rule, made by the
// compiler: for each command the allow- permission, then (after all of them) the deny- ones,
// which is the map's key order. A manifest stands over these entries without copying them.

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "shell/acl/permission.h"
#include "shell/acl/permission_identifiers.h"

namespace qv::shell::acl {

namespace detail {

template <std::size_t Count, class Commands, class Ids>
constexpr std::array<PermissionMap::Entry, 2 * Count> derive_permissions(const Commands& commands,
                                                                         const Ids& ids) {
  std::array<PermissionMap::Entry, 2 * Count> out{};
  for (std::size_t i = 0; i < Count; ++i) {
    const std::span<const std::string_view> command(&commands[i], 1);
    Permission allow;
    allow.identifier = ids.allow[i];
    allow.allow = command;
    out[i] = {ids.allow[i], allow};
    Permission deny;
    deny.identifier = ids.deny[i];
    deny.deny = command;
    out[Count + i] = {ids.deny[i], deny};
  }
  return out;
}

}  // namespace detail

// `Commands`: a constant list of command names in byte order.
template <const auto& Commands>
struct DerivedPermissions {
  using Ids = PermissionIdentifiers<Commands>;
  static constexpr std::array<PermissionMap::Entry, 2 * Ids::count> entries =
      detail::derive_permissions<Ids::count>(Commands, Ids{});
};

}  // namespace qv::shell::acl
