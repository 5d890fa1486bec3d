#include "shell/gtk/link_route.h"

#include <glib.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>

#include "shell/gtk/frame_origin.h"
#include "shell/gtk/gobject_ref.h"

namespace qv::shell::gtk {
namespace {

// Long enough for a mail with a body; a longer address is no link a person clicked.
constexpr std::size_t kLongestAddress = 32 * 1024;

// Shown by the engine itself.
constexpr std::string_view kEngineSchemes[] = {"http", "https", "about", "data", "blob"};

// Never handed to the desktop: they reach files, local or on other machines, open the system's
// help or file manager, or run and carry content in the engine.
constexpr std::string_view kNeverOut[] = {
    "file",    "resource",     "javascript",  "vbscript", "data",   "blob",
    "about",   "filesystem",   "view-source", "jar",      "ws",     "wss",
    "smb",     "sftp",         "ftp",         "ftps",     "nfs",    "dav",
    "davs",    "afp",          "ssh",         "trash",    "recent", "computer",
    "network", "burn",         "admin",       "archive",  "mtp",    "gphoto2",
    "afc",     "google-drive", "ghelp",       "help",     "man",    "info"};

template <std::size_t N>
bool listed(const std::string_view (&list)[N], std::string_view scheme) {
  return std::find(std::begin(list), std::end(list), scheme) != std::end(list);
}

// The address's scheme in lower case; nothing when it is no absolute address that the desktop
// could be handed.
std::optional<std::string> scheme_of(std::string_view target) {
  if (target.empty() || target.size() > kLongestAddress) return std::nullopt;
  const std::string text(target);
  for (unsigned char c : text) {
    if (c <= 0x20 || c >= 0x7f) return std::nullopt;  // the engine sends addresses encoded
  }
  if (!g_uri_is_valid(text.c_str(), G_URI_FLAGS_NONE, nullptr)) return std::nullopt;
  GText scheme(g_uri_parse_scheme(text.c_str()));
  if (!scheme) return std::nullopt;
  std::string lower(scheme.get());
  for (char& c : lower) c = static_cast<char>(g_ascii_tolower(c));
  return lower;
}

bool same_web_origin(std::string_view a, std::string_view b) {
  const FrameOrigin first = parse_frame_origin(std::string(a));
  const FrameOrigin second = parse_frame_origin(std::string(b));
  return !first.scheme.empty() && !first.host.empty() && first.scheme == second.scheme &&
         first.host == second.host && first.port == second.port;
}

}  // namespace

LinkRoute route_new_window(std::string_view target, std::string_view current_page, OwnOrigin own) {
  const auto scheme = scheme_of(target);
  if (!scheme) return LinkRoute::Refused;
  if (*scheme == own.scheme) {
    return is_own_origin(std::string(target), own.scheme, own.host) ? LinkRoute::Window
                                                                    : LinkRoute::Refused;
  }
  if (*scheme == "http" || *scheme == "https") {
    return !current_page.empty() && same_web_origin(target, current_page) ? LinkRoute::Window
                                                                          : LinkRoute::Desktop;
  }
  return listed(kNeverOut, *scheme) ? LinkRoute::Refused : LinkRoute::Desktop;
}

LinkRoute route_navigation(std::string_view target, OwnOrigin own) {
  const auto scheme = scheme_of(target);
  // What is no valid address, and the engine's own schemes, stay with the engine, which shows
  // or refuses them as before.
  if (!scheme || *scheme == own.scheme || listed(kEngineSchemes, *scheme)) {
    return LinkRoute::Window;
  }
  if (*scheme == "javascript") return LinkRoute::Window;  // run by the engine, never loaded
  return listed(kNeverOut, *scheme) ? LinkRoute::Refused : LinkRoute::Desktop;
}

}  // namespace qv::shell::gtk
