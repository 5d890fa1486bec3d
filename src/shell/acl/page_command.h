#pragma once
// The run-time check of a command that a page sends: classify the page, look up grants, then
// refuse or dispatch.
//
// The authority is read-only after it is built, so checks may run on any thread at once and take
// no lock.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/acl/authority.h"
#include "shell/acl/command_plugin.h"

namespace qv::shell::acl {

// A page address already parsed (by the web engine in the shell, by parse_url in tests).
struct PageAddress {
  std::string scheme;  // lower case
  std::string host;    // lower case; an IP literal keeps its brackets for IPv6
  std::optional<std::uint16_t> port;
  std::string url;  // the whole address, as text
};

// The shell's own origin, under which it serves the embedded assets. A value the backend gives:
// scheme "http" with host "<name>.localhost" on Windows (https when the page uses https, see
// `https_follows_page`), a custom scheme on Linux.
struct OwnOrigin {
  std::string scheme;
  std::string host;
  bool https_follows_page = false;  // the own origin is "https" for a page whose scheme is https
  // The front-end address when the configuration's front end is an address. Absent when it is a
  // folder (this application): the base of local pages is then the own origin itself.
  std::optional<PageAddress> frontend_url;
};

// The scheme of the own origin as seen from a page with scheme `page_scheme`.
std::string_view own_scheme_for(const OwnOrigin& own, std::string_view page_scheme);

// Local when the first of these holds: (1) the address the shell serves its own pages at: the
// own scheme, the own domain name (an IP address has none), no port but the scheme's default and
// no user name or password; (2) same scheme, host and port as the front-end base (without a
// front-end address, the own origin's address as in (1)); (3) same scheme, and the host is
// "<p>.localhost" for a registered custom protocol p. Otherwise remote, with the page's address.
PageOrigin classify_page_origin(const PageAddress& page, const OwnOrigin& own,
                                const std::vector<std::string>& custom_protocols = {});

// Whether a host is an IP address (IPv4 in any form the URL standard reads as one, or a bracketed
// IPv6 literal) rather than a domain name.
bool is_ip_address_host(std::string_view host);

// The shell's internal command that fetches the data of one of its data channels. It is never
// refused by the check: it goes straight to its plugin, "__CHANNEL__".
inline constexpr std::string_view kChannelFetchCommand = "plugin:__CHANNEL__|fetch";

struct PageCommand {
  std::string_view command;  // the text as the page sent it
  std::string_view args_json = "{}";
  std::string_view window_label;
  std::string_view webview_label;
  PageAddress page;
};

// Classifies, checks and dispatches. Refusals come back as rejected outcomes with the texts
// "Command {} not allowed by ACL", "plugin {} not found" and "Command {} not found".
// `app_handler` nullptr is the default application handler, which takes no command.
// `custom_protocols`: the custom protocols registered with the shell (none in this application).
CommandOutcome admit_page_command(const CommandAuthority& authority, const OwnOrigin& own,
                                  const PluginRegistry& plugins, AppCommandHandler* app_handler,
                                  const PageCommand& command,
                                  const std::vector<std::string>& custom_protocols = {});

// The refusal texts, with the hole filled.
std::string not_allowed_text(std::string_view command);
std::string plugin_not_found_text(std::string_view plugin);
std::string command_not_found_text(std::string_view command);

}  // namespace qv::shell::acl
