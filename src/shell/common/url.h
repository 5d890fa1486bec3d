#pragma once
// A small strict parser of absolute hierarchical URLs:
//   scheme "://" [userinfo "@"] host [":" port] path ["?" query] ["#" fragment]
// It refuses rather than repairs, so that nothing it accepts can be read differently by a
// lenient parser (a browser's): no spaces, control characters, backslashes or non-ASCII bytes;
// at most one '@'; a '%' only as a valid escape, and none in the host; host labels non-empty;
// a host that looks numeric must be a canonical dotted IPv4 address ("127.1", "0x7f.0.0.1",
// "2130706433" and leading zeros are refused, since browsers would read them as 127.0.0.1);
// IPv6 only as a bracketed literal; ports 0 to 65535, digits only.
//
// Normalised: scheme and host are lower-cased; for http, https, ws and wss an empty path
// becomes "/" and an empty host is refused. A trailing dot in the host is kept ("a.localhost."
// stays a different host from "a.localhost"), dot segments in the path are kept as written,
// and a port equal to the scheme's default is kept as written (see default_port).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace qv::shell {

struct Url {
  std::string scheme;    // lower case, without "://"
  std::string userinfo;  // as written, without '@'; empty when absent
  std::string host;      // lower case; an IPv6 literal keeps its brackets: "[::1]"
  std::optional<std::uint16_t> port;
  std::string path;      // starts with '/' unless empty
  std::string query;     // without '?'
  std::string fragment;  // without '#'
  std::string text;      // the normalised whole address
  friend bool operator==(const Url&, const Url&) = default;
};

Result<Url> parse_url(std::string_view text);

// The port a scheme implies when none is written: 80 for http and ws, 443 for https and wss.
std::optional<std::uint16_t> default_port(std::string_view scheme);

}  // namespace qv::shell
