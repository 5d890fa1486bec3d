#pragma once
// The command authority: the resolved tables that decide which page may call which command.
//
// Built once while the application context is made and never changed afterwards, so any thread
// may read it at the same time without a lock: there is no writer once it is built.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/acl/command_grant.h"
#include "shell/acl/key_index.h"
#include "shell/acl/permission.h"

namespace qv::shell::acl {

struct ResolvedPermissions {
  CommandTable allowed_commands;
  CommandTable denied_commands;  // refuses its commands to pages of the grant's origin
  SortedMap<std::uint64_t, ResolvedScope> command_scopes;
  SortedMap<std::string_view, ResolvedScope> plugin_scopes;  // by plugin name
  bool app_acl_enabled = false;  // check application commands from local pages too
};

class CommandAuthority {
 public:
  CommandAuthority(PermissionManifests manifests, ResolvedPermissions resolved)
      : manifests_(std::move(manifests)),
        resolved_(std::move(resolved)),
        allowed_index_(resolved_.allowed_commands),
        denied_index_(resolved_.denied_commands) {}

  const PermissionManifests& manifests() const { return manifests_; }
  const CommandTable& allowed_commands() const { return resolved_.allowed_commands; }
  const CommandTable& denied_commands() const { return resolved_.denied_commands; }
  const ResolvedScope* command_scope(std::uint64_t id) const {
    return resolved_.command_scopes.find(id);
  }
  const ResolvedScope* plugin_scope(std::string_view plugin) const {
    return resolved_.plugin_scopes.find(plugin);
  }
  bool app_acl_enabled() const { return resolved_.app_acl_enabled; }

  const GrantList* find_allowed(std::string_view command) const {
    return allowed_index_.find(resolved_.allowed_commands, command);
  }
  const GrantList* find_denied(std::string_view command) const {
    return denied_index_.find(resolved_.denied_commands, command);
  }

 private:
  PermissionManifests manifests_;
  ResolvedPermissions resolved_;
  KeyIndex allowed_index_;
  KeyIndex denied_index_;
};

// Both inputs are moved in.
CommandAuthority build_command_authority(PermissionManifests manifests,
                                         ResolvedPermissions resolved);

// Where the page that sent a command comes from (see classify_page_origin in page_command.h).
struct PageOrigin {
  enum class Kind { Local, Remote };
  Kind kind = Kind::Remote;
  std::string remote_url;  // the page's address, for Remote
  friend bool operator==(const PageOrigin&, const PageOrigin&) = default;
};

// Copies of the grants under `command` that match the page, in the key's order; nullopt when none
// matches (never an empty list).
std::optional<std::vector<CommandGrant>> find_command_grants(const CommandAuthority& authority,
                                                             std::string_view command,
                                                             std::string_view window_label,
                                                             std::string_view webview_label,
                                                             const PageOrigin& origin);

// The same decision without copies, for the check of every page command. `grants` views the
// authority's table when the matching grants are contiguous there (always so for the grants of
// this application); otherwise they are copied into `copies`, which `grants` then views.
struct GrantMatch {
  std::span<const CommandGrant> grants;
  std::vector<CommandGrant> copies;
  bool found() const { return !grants.empty(); }

  GrantMatch() = default;
  GrantMatch(GrantMatch&&) = default;  // a moved vector keeps its buffer, so `grants` stays valid
  GrantMatch& operator=(GrantMatch&&) = default;
  GrantMatch(const GrantMatch&) = delete;
  GrantMatch& operator=(const GrantMatch&) = delete;
};
GrantMatch match_command_grants(const CommandAuthority& authority, std::string_view command,
                                std::string_view window_label, std::string_view webview_label,
                                PageOrigin::Kind origin, std::string_view page_url);

}  // namespace qv::shell::acl
