#pragma once
// Where an address that a page asks for goes: into the window, to the desktop's default handler
// for it (the browser, the mail program, ...), or nowhere. The same rules on every system; each
// backend adds the schemes its own desktop must never be handed.
//
// What may go to the desktop: a web address (http, https) of another site that a page opens as
// a new window, and any address of a scheme that the engine cannot show itself (mailto:, tel:,
// whatsapp:, upi:, ...), except those that reach local or remote files or other machines (file:,
// smb:, sftp:, telnet:, ...) or run or carry content in the engine (javascript:, data:, blob:,
// about:, ...).

#include <span>
#include <string>
#include <string_view>

namespace qv::shell::links {

enum class LinkRoute {
  Window,   // shown in the window (the engine decides as usual)
  Desktop,  // handed to the desktop's default handler
  Refused,  // dropped: the window stays on its page
};

struct LinkRules {
  // The shell's own origin: that scheme and host, no port, no user information. Where the own
  // origin also answers https (Windows), https at that host is the own origin too.
  std::string_view own_scheme;
  std::string_view own_host;
  bool own_https_too = false;
  // Schemes (lower case) this system's desktop must never get, besides the common ones.
  std::span<const std::string> also_refused;
};

// A link with a target of its own (target="_blank") or window.open(): the application's pages
// (the own origin and the origin of the page the window shows) come into the window; what is
// not shown by the engine or not the application's goes out; no second window is made.
LinkRoute route_new_window(std::string_view target, std::string_view current_page,
                           const LinkRules& rules);

// A navigation inside the window (a link, a form, a script, a redirect).
LinkRoute route_navigation(std::string_view target, const LinkRules& rules);

// True when `uri` is the own origin's: its scheme (or https, where that follows), its host, no
// port other than the scheme's default, no user information.
bool is_own_origin_address(std::string_view uri, const LinkRules& rules);

}  // namespace qv::shell::links
