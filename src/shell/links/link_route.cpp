#include "shell/links/link_route.h"

#include <algorithm>
#include <optional>

#include "shell/common/url.h"

namespace qv::shell::links {
namespace {

// Long enough for a mail with a body; a longer address is no link a person clicked.
constexpr std::size_t kLongestAddress = 32 * 1024;

// Shown by the engine itself.
constexpr std::string_view kEngineSchemes[] = {"http", "https", "about", "data", "blob"};

// Never handed to the desktop: they reach files, local or on other machines, log in to other
// machines, open the system's help or file manager, or run and carry content in the engine.
constexpr std::string_view kNeverOut[] = {
    "file",       "resource",    "javascript", "vbscript", "data",     "blob",         "about",
    "filesystem", "view-source", "jar",        "ws",       "wss",      "smb",          "sftp",
    "ftp",        "ftps",        "nfs",        "dav",      "davs",     "afp",          "ssh",
    "telnet",     "rlogin",      "trash",      "recent",   "computer", "network",      "burn",
    "admin",      "archive",     "mtp",        "gphoto2",  "afc",      "google-drive", "ghelp",
    "help",       "man",         "info"};

bool listed(std::span<const std::string_view> list, std::string_view scheme) {
  return std::find(list.begin(), list.end(), scheme) != list.end();
}

bool refused(std::string_view scheme, const LinkRules& rules) {
  return listed(kNeverOut, scheme) ||
         std::find(rules.also_refused.begin(), rules.also_refused.end(), scheme) !=
             rules.also_refused.end();
}

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool is_alpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The address's scheme in lower case; nothing when it is no absolute address that the desktop
// could be handed: the engine sends addresses encoded, so a space, a control character, a byte
// outside ASCII or a broken escape is no link.
std::optional<std::string> scheme_of(std::string_view target) {
  if (target.empty() || target.size() > kLongestAddress) return std::nullopt;
  for (std::size_t i = 0; i < target.size(); ++i) {
    const auto c = static_cast<unsigned char>(target[i]);
    if (c <= 0x20 || c >= 0x7f) return std::nullopt;
    if (c == '%' && (i + 2 >= target.size() || !is_hex(target[i + 1]) || !is_hex(target[i + 2]))) {
      return std::nullopt;
    }
  }
  const std::size_t colon = target.find(':');
  if (colon == 0 || colon == std::string_view::npos || !is_alpha(target[0])) return std::nullopt;
  std::string scheme;
  for (char c : target.substr(0, colon)) {
    if (!is_alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') {
      return std::nullopt;
    }
    scheme += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return scheme;
}

std::uint16_t effective_port(const Url& url) {
  return url.port ? *url.port : default_port(url.scheme).value_or(0);
}

bool same_web_origin(std::string_view a, std::string_view b) {
  const auto first = parse_url(a);
  const auto second = parse_url(b);
  return first && second && !first->host.empty() && first->scheme == second->scheme &&
         first->host == second->host && effective_port(*first) == effective_port(*second);
}

}  // namespace

bool is_own_origin_address(std::string_view uri, const LinkRules& rules) {
  const auto url = parse_url(uri);
  if (!url || !url->userinfo.empty() || url->host != rules.own_host) return false;
  const bool scheme =
      url->scheme == rules.own_scheme || (rules.own_https_too && url->scheme == "https");
  if (!scheme) return false;
  return !url->port || default_port(url->scheme) == url->port;
}

LinkRoute route_new_window(std::string_view target, std::string_view current_page,
                           const LinkRules& rules) {
  const auto scheme = scheme_of(target);
  if (!scheme) return LinkRoute::Refused;
  if (is_own_origin_address(target, rules)) return LinkRoute::Window;
  if (*scheme == "http" || *scheme == "https") {
    return !current_page.empty() && same_web_origin(target, current_page) ? LinkRoute::Window
                                                                          : LinkRoute::Desktop;
  }
  // The own scheme elsewhere than the own origin is nobody's page.
  if (*scheme == rules.own_scheme) return LinkRoute::Refused;
  return refused(*scheme, rules) ? LinkRoute::Refused : LinkRoute::Desktop;
}

LinkRoute route_navigation(std::string_view target, const LinkRules& rules) {
  const auto scheme = scheme_of(target);
  // What is no valid address, and the engine's own schemes, stay with the engine, which shows
  // or refuses them as before.
  if (!scheme || *scheme == rules.own_scheme || listed(kEngineSchemes, *scheme)) {
    return LinkRoute::Window;
  }
  if (*scheme == "javascript") return LinkRoute::Window;  // run by the engine, never loaded
  return refused(*scheme, rules) ? LinkRoute::Refused : LinkRoute::Desktop;
}

}  // namespace qv::shell::links
