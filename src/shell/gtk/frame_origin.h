#pragma once
// The origin of a frame address as WebKit itself parses it: what the bridge reports as the
// sender and what page loads are compared against.

#include <string>
#include <string_view>

namespace qv::shell::gtk {

struct FrameOrigin {
  std::string scheme;  // lower case; empty for an opaque origin
  std::string host;    // lower case; empty when the address has none
  int port = -1;       // -1 when the address names none (or its scheme's default)
};

FrameOrigin parse_frame_origin(const std::string& uri);

// True when `uri` lies in the shell's own origin: that scheme and host, no port.
bool is_own_origin(const std::string& uri, std::string_view own_scheme, std::string_view own_host);

}  // namespace qv::shell::gtk
