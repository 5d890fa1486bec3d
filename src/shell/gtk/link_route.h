#pragma once
// Where an address that a page asks for goes: into the window, to the desktop's handler for it
// (the browser, the mail program, ...), or nowhere.
//
// What may go to the desktop: a web address (http, https) of another site that a page opens as
// a new window, and any address of a scheme that the engine cannot show itself (mailto:, tel:,
// whatsapp:, upi:, ...), except those that reach local or remote files (file:, smb:, sftp:, ...)
// or run or carry content in the engine (javascript:, data:, blob:, about:, ...).

#include <string_view>

namespace qv::shell::gtk {

enum class LinkRoute {
  Window,   // shown in the window (the engine decides as usual)
  Desktop,  // handed to the desktop's default handler
  Refused,  // dropped: the window stays on its page
};

struct OwnOrigin {
  std::string_view scheme;
  std::string_view host;
};

// A link with a target of its own (target="_blank") or window.open(): the application's pages
// (the own origin and the origin of the page the window shows) come into the window; what is
// not shown by the engine or not the application's goes out; no second window is made.
LinkRoute route_new_window(std::string_view target, std::string_view current_page, OwnOrigin own);

// A navigation inside the window (a link, a form, a script, a redirect).
LinkRoute route_navigation(std::string_view target, OwnOrigin own);

}  // namespace qv::shell::gtk
