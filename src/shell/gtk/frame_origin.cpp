/*
 * Parses an address into scheme, host and port with WebKit's security-origin parser, and checks
 * whether it lies in the shell's own origin.
 */
#include "shell/gtk/frame_origin.h"

#include <webkit2/webkit2.h>

namespace qv::shell::gtk {

namespace {

// Lower-cases only ASCII letters and turns a null text into an empty string.
std::string lower_ascii(const char* text) {
  std::string out = text ? text : "";
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

FrameOrigin parse_frame_origin(const std::string& uri) {
  FrameOrigin out;
  WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri(uri.c_str());
  // An unparsable address yields empty scheme and host with port -1.
  if (!origin) return out;
  out.scheme = lower_ascii(webkit_security_origin_get_protocol(origin));
  out.host = lower_ascii(webkit_security_origin_get_host(origin));
  const guint16 port = webkit_security_origin_get_port(origin);
  // WebKit gives 0 when the address names no port.
  out.port = port == 0 ? -1 : static_cast<int>(port);
  webkit_security_origin_unref(origin);
  return out;
}

bool is_own_origin(const std::string& uri, std::string_view own_scheme, std::string_view own_host) {
  const FrameOrigin origin = parse_frame_origin(uri);
  // Any explicit port, even a default one, fails the match.
  return origin.scheme == own_scheme && origin.host == own_host && origin.port == -1;
}

}  // namespace qv::shell::gtk
