/*
 * Turns one capability into per-command grant lists. Its window, webview and remote patterns are
 * compiled into a single grant; then each named permission or set is expanded through the
 * manifests, and the grant is copied under the key of every command reached. Resolver carries that
 * grant, the allowed and denied maps, and the chain of sets currently being expanded, which is how
 * a set that contains itself is caught. Expansion is depth-first in listing order, and the first
 * error ends the whole resolution.
 */
#include "shell/acl/capability.h"

#include <algorithm>
#include <utility>

namespace qv::shell::acl {
namespace {

// One set on the current expansion chain; both parts view strings owned by the manifests, and two
// entries are the same set only when manifest and identifier both match.
struct SetOnPath {
  std::string_view manifest;
  std::string_view identifier;
  bool operator==(const SetOnPath&) const = default;
};

class Resolver {
 public:
  Resolver(const PermissionManifests& manifests, CommandGrant grant)
      : manifests_(manifests), grant_(std::move(grant)) {}

  Result<void> expand(std::string_view manifest_key, std::string_view identifier) {
    const PermissionManifest* manifest = manifests_.find(manifest_key);
    if (manifest == nullptr)
      return fail("unknown permission manifest \"" + std::string(manifest_key) + "\"");

    const PermissionSet* set = nullptr;
    // For "default", a manifest's default set wins; without one, "default" is looked up like any
    // other set name. A set also shadows a permission with the same identifier.
    if (identifier == "default" && manifest->default_set) {
      set = &*manifest->default_set;
    } else {
      set = manifest->sets.find(identifier);
    }
    if (set != nullptr) return expand_set(manifest_key, *set);

    const Permission* permission = manifest->permissions.find(identifier);
    if (permission == nullptr) {
      return fail("unknown permission \"" + std::string(manifest_key) + ":" +
                  std::string(identifier) + "\"");
    }
    for (std::string_view command : permission->allow) add(result_.allowed, manifest_key, command);
    for (std::string_view command : permission->deny) add(result_.denied, manifest_key, command);
    return {};
  }

  ResolvedCapability take() { return std::move(result_); }

 private:
  Result<void> expand_set(std::string_view manifest_key, const PermissionSet& set) {
    const SetOnPath here{manifest_key, set.identifier};
    // Only sets on the current chain count. A set reached by two separate branches is not a cycle:
    // it is expanded twice and adds its grants twice.
    if (std::find(path_.begin(), path_.end(), here) != path_.end()) {
      return fail("permission set \"" + std::string(manifest_key) + ":" +
                  std::string(set.identifier) + "\" contains itself");
    }
    path_.push_back(here);
    for (std::string_view member : set.permissions) {
      const QualifiedName name = split_qualified_name(member);
      // A member without a manifest part resolves in the manifest of the set that lists it.
      auto step = expand(name.manifest.value_or(manifest_key), name.identifier);
      // On failure the chain is left unpopped; the caller then discards the resolver.
      if (!step) return step;
    }
    path_.pop_back();
    return {};
  }

  void add(ResolvedCommandMap& map, std::string_view manifest_key, std::string_view command) {
    std::string key = command_key(manifest_key, command);
    auto at = map.find(key);
    // Each call appends one more copy of the grant, so a command reached by several paths holds
    // that many identical grants.
    if (at == map.end()) at = map.emplace(std::move(key), std::vector<CommandGrant>{}).first;
    at->second.push_back(grant_);
  }

  const PermissionManifests& manifests_;
  CommandGrant grant_;
  std::vector<SetOnPath> path_;
  ResolvedCapability result_;
};

// Compiles in list order and stops at the first pattern that fails, returning its error.
Result<PatternList> compile_all(std::span<const std::string_view> patterns) {
  PatternList out;
  for (std::string_view text : patterns) {
    auto pattern = GlobPattern::compile(text);
    if (!pattern) return Unexpected{pattern.error()};
    out.push_back(std::move(pattern).value());
  }
  return out;
}

}  // namespace

std::string command_key(std::string_view manifest_key, std::string_view command) {
  const std::string_view plugin = plugin_name_of(manifest_key);
  std::string key;
  // Seven bytes for "plugin:", one for the bar. For example, manifest "core:window" and command
  // "set_size" give "plugin:window|set_size".
  key.reserve(7 + plugin.size() + 1 + command.size());
  key.append("plugin:").append(plugin).append("|").append(command);
  return key;
}

Result<ResolvedCapability> resolve_capability(const PermissionManifests& manifests,
                                              const Capability& capability) {
  CommandGrant grant;
  // Patterns are compiled before any permission is expanded, so a bad pattern fails the capability
  // even when its permission list is empty. The grant's scope stays unset and, without a remote
  // address, its origin stays local.
  auto windows = compile_all(capability.windows);
  if (!windows) return Unexpected{windows.error()};
  grant.windows = std::move(windows).value();
  auto webviews = compile_all(capability.webviews);
  if (!webviews) return Unexpected{webviews.error()};
  grant.webviews = std::move(webviews).value();
  if (capability.remote_url) {
    auto url = RemoteUrlPattern::compile(*capability.remote_url);
    if (!url) return Unexpected{url.error()};
    grant.origin = CommandOrigin::remote(std::move(url).value());
  }

  Resolver resolver(manifests, std::move(grant));
  for (std::string_view entry : capability.permissions) {
    const QualifiedName name = split_qualified_name(entry);
    // Top-level entries must name their manifest; only set members may be bare.
    if (!name.manifest)
      return fail("capability names \"" + std::string(entry) + "\" without its manifest");
    auto step = resolver.expand(*name.manifest, name.identifier);
    if (!step) return Unexpected{step.error()};
  }
  return resolver.take();
}

}  // namespace qv::shell::acl
