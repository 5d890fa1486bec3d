/*
 * Decides which grants let a page run a command in a given window and webview. A denied grant
 * whose origin fits the page refuses the command outright. Otherwise the allowed grants are
 * filtered by origin and by webview or window label. When the matches sit side by side, the result
 * is a span straight into the authority's grant list; when they are scattered, it points into
 * copies held by the match itself.
 */
#include "shell/acl/authority.h"

#include <algorithm>

namespace qv::shell::acl {
namespace {

// A remote grant fits only a remote page whose URL its pattern matches; any other grant kind fits
// only local pages.
bool origin_matches(const CommandOrigin& grant, PageOrigin::Kind page, std::string_view url) {
  if (const auto* remote = std::get_if<CommandOrigin::Remote>(&grant.kind)) {
    return page == PageOrigin::Kind::Remote && remote->url.matches(url);
  }
  return page == PageOrigin::Kind::Local;
}

bool any_matches(const PatternList& patterns, std::string_view label) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [&](const GlobPattern& p) { return p.matches(label); });
}

// Either label list may grant access: the webview label or the window label matching any pattern
// is enough.
bool grant_matches(const CommandGrant& grant, std::string_view window_label,
                   std::string_view webview_label, PageOrigin::Kind page, std::string_view url) {
  return origin_matches(grant.origin, page, url) &&
         (any_matches(grant.webviews, webview_label) || any_matches(grant.windows, window_label));
}

}  // namespace

CommandAuthority build_command_authority(PermissionManifests manifests,
                                         ResolvedPermissions resolved) {
  return CommandAuthority(std::move(manifests), std::move(resolved));
}

GrantMatch match_command_grants(const CommandAuthority& authority, std::string_view command,
                                std::string_view window_label, std::string_view webview_label,
                                PageOrigin::Kind origin, std::string_view page_url) {
  GrantMatch match;
  // A denied grant refuses its command to pages of its origin, in any window.
  if (const GrantList* denied = authority.find_denied(command)) {
    for (const CommandGrant& grant : *denied) {
      if (origin_matches(grant.origin, origin, page_url)) return match;
    }
  }
  const GrantList* allowed = authority.find_allowed(command);
  if (allowed == nullptr) return match;

  // The scan looks for one unbroken run of matches. For allowed grants A (match), B (match), C
  // (no), the span covers A and B. If a D after C also matches, the scan stops and the grants are
  // copied instead.
  const CommandGrant* first = nullptr;
  std::size_t run = 0;  // matching grants from `first` on
  bool gap = false;     // a grant that does not match followed the run
  bool contiguous = true;
  for (const CommandGrant& grant : *allowed) {
    if (!grant_matches(grant, window_label, webview_label, origin, page_url)) {
      if (first != nullptr) gap = true;
      continue;
    }
    if (first == nullptr) {
      first = &grant;
      run = 1;
    } else if (!gap) {
      ++run;
    } else {
      contiguous = false;
      break;
    }
  }
  if (first == nullptr) return match;
  if (contiguous) {
    match.grants = std::span<const CommandGrant>(first, run);
    return match;
  }
  // This second pass collects every match, in list order, into copies, which the span then points
  // at.
  for (const CommandGrant& grant : *allowed) {
    if (grant_matches(grant, window_label, webview_label, origin, page_url)) {
      match.copies.push_back(grant);
    }
  }
  match.grants = match.copies;
  return match;
}

std::optional<std::vector<CommandGrant>> find_command_grants(const CommandAuthority& authority,
                                                             std::string_view command,
                                                             std::string_view window_label,
                                                             std::string_view webview_label,
                                                             const PageOrigin& origin) {
  GrantMatch match = match_command_grants(authority, command, window_label, webview_label,
                                          origin.kind, origin.remote_url);
  if (!match.found()) return std::nullopt;
  // Scattered matches already sit in copies and are moved out; a contiguous run is copied out of
  // the authority's list.
  if (!match.copies.empty()) return std::move(match.copies);
  return std::vector<CommandGrant>(match.grants.begin(), match.grants.end());
}

}  // namespace qv::shell::acl
