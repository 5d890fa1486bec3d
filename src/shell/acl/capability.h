#pragma once
// Resolving a capability against the permission manifests: what the compiled-in command table of
// an application is made from. The application ships the result; this resolver is what keeps the
// two in step (the drift test of the configuration runs it).

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "shell/acl/command_grant.h"
#include "shell/acl/permission.h"

namespace qv::shell::acl {

struct Capability {
  std::span<const std::string_view> windows;   // glob patterns of window labels
  std::span<const std::string_view> webviews;  // glob patterns of webview labels
  std::optional<std::string_view> remote_url;  // absent: pages of the shell's own origin only
  // Qualified names ("core:default", "core:window:allow-show") of sets or permissions.
  std::span<const std::string_view> permissions;
};

// Owned keys: "plugin:<plugin>|<command>".
using ResolvedCommandMap = std::map<std::string, std::vector<CommandGrant>, std::less<>>;

struct ResolvedCapability {
  ResolvedCommandMap allowed;
  ResolvedCommandMap denied;
};

// Sets stand for their members, recursively; every permission reached adds one grant per path by
// which it is reached and per command of its lists. Fails on an unknown manifest, set or
// permission, a bare name in the capability, a cycle of sets, or a pattern that does not compile.
Result<ResolvedCapability> resolve_capability(const PermissionManifests& manifests,
                                              const Capability& capability);

// "plugin:" + plugin name (manifest key less "core:") + "|" + command.
std::string command_key(std::string_view manifest_key, std::string_view command);

}  // namespace qv::shell::acl
