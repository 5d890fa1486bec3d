#include <algorithm>
#include <optional>

#include "shell/acl/page_command.h"
#include "shell/acl/page_origin_kind.h"
#include "shell/common/url.h"

namespace qv::shell::acl {
namespace {

constexpr std::string_view kLocalhostSuffix = ".localhost";

bool is_decimal(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_hex_number(std::string_view s) {
  if (s.size() < 2 || s[0] != '0' || (s[1] != 'x' && s[1] != 'X')) return false;
  return std::all_of(s.begin() + 2, s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
}

bool has_domain_name(std::string_view host) {
  return !host.empty() && !is_ip_address_host(host);
}

std::optional<std::uint16_t> effective_port(std::string_view scheme,
                                            std::optional<std::uint16_t> port) {
  return port ? port : shell::default_port(scheme);
}

bool same_base(const PageAddress& page, std::string_view scheme, std::string_view host,
               std::optional<std::uint16_t> port) {
  return page.scheme == scheme && page.host == host &&
         effective_port(page.scheme, page.port) == effective_port(scheme, port);
}

// Whether the address names a user or a password ("http://user:pw@host/"). Read from the text,
// since the engines hand over scheme, host and port only. The authority ends where the URL
// standard ends it for the special schemes: at a slash, a backslash, '?' or '#'.
bool names_credentials(std::string_view url) {
  const std::size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return false;
  const std::string_view after = url.substr(scheme_end + 3);
  return after.substr(0, after.find_first_of("/\\?#")).find('@') != std::string_view::npos;
}

// The shell serves its own pages at one address per scheme: its host, the scheme's default port
// (none for a custom scheme), no credentials. Anything else under the own host is somebody
// else's server (on Windows every *.localhost name reaches 127.0.0.1, any port).
bool at_own_address(const PageAddress& page, std::string_view own_scheme,
                    std::string_view own_host) {
  return page.scheme == own_scheme && page.host == own_host &&
         (!page.port || page.port == shell::default_port(own_scheme)) &&
         !names_credentials(page.url);
}

}  // namespace

bool is_ip_address_host(std::string_view host) {
  if (host.starts_with('[')) return true;
  // The URL standard reads a host whose last label is a number as an IPv4 address.
  if (host.ends_with('.')) host.remove_suffix(1);
  const auto dot = host.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? host : host.substr(dot + 1);
  return is_decimal(last) || is_hex_number(last);
}

std::string_view own_scheme_for(const OwnOrigin& own, std::string_view page_scheme) {
  if (own.https_follows_page && page_scheme == "https") return "https";
  return own.scheme;
}

PageOrigin::Kind classify_page_origin_kind(const PageAddress& page, const OwnOrigin& own,
                                           const std::vector<std::string>& custom_protocols) {
  const std::string_view own_scheme = own_scheme_for(own, page.scheme);
  const bool same_scheme = page.scheme == own_scheme;

  // 1. The own origin's domain, at the address the shell serves.
  if (has_domain_name(page.host) && at_own_address(page, own_scheme, own.host)) {
    return PageOrigin::Kind::Local;
  }
  // 2. Relative to the front-end base; without a front-end address that base is the own origin.
  if (own.frontend_url) {
    const PageAddress& base = *own.frontend_url;
    if (same_base(page, base.scheme, base.host, base.port)) return PageOrigin::Kind::Local;
  } else if (at_own_address(page, own_scheme, own.host)) {
    return PageOrigin::Kind::Local;
  }
  // 3. "<protocol>.localhost" of a registered custom protocol.
  if (same_scheme && has_domain_name(page.host) && page.host.size() > kLocalhostSuffix.size() &&
      std::string_view(page.host).ends_with(kLocalhostSuffix)) {
    const std::string_view name =
        std::string_view(page.host).substr(0, page.host.size() - kLocalhostSuffix.size());
    if (std::find(custom_protocols.begin(), custom_protocols.end(), name) !=
        custom_protocols.end()) {
      return PageOrigin::Kind::Local;
    }
  }
  return PageOrigin::Kind::Remote;
}

PageOrigin classify_page_origin(const PageAddress& page, const OwnOrigin& own,
                                const std::vector<std::string>& custom_protocols) {
  if (classify_page_origin_kind(page, own, custom_protocols) == PageOrigin::Kind::Local) {
    return PageOrigin{PageOrigin::Kind::Local, {}};
  }
  return PageOrigin{PageOrigin::Kind::Remote, page.url};
}

}  // namespace qv::shell::acl
