/*
 * Checks an absolute hierarchical URL part by part and rebuilds a normalised text from the
 * accepted parts. parse_url refuses bad bytes and reads the scheme, cuts the authority at the
 * first '/', '?' or '#', takes userinfo before the single '@' and a port after the last ':'
 * outside brackets, and checks the host with check_host. The remainder splits into fragment, query
 * and path, each checked by check_component with its own character set. The helpers return nullptr
 * on success or a reason text, which refuse prefixes with the quoted input.
 */
#include "shell/common/url.h"

#include <cstddef>

namespace qv::shell {
namespace {

bool is_alpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_hex(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool is_unreserved(char c) {
  return is_alpha(c) || is_digit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}
bool is_sub_delim(char c) {
  return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos;
}
bool is_pchar(char c) {
  return is_unreserved(c) || is_sub_delim(c) || c == ':' || c == '@';
}

char to_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = to_lower(c);
  return out;
}

bool is_special(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss";
}

// Checks `text` against `allowed`, with '%' accepted only before two hex digits.
template <class Allowed>
const char* check_component(std::string_view text, Allowed allowed) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%') {
      // Two characters must follow '%': in "a%2" (size 3) i is 1 and i + 2 equals the size, so the
      // escape is bad.
      if (i + 2 >= text.size() || !is_hex(text[i + 1]) || !is_hex(text[i + 2])) {
        return "bad percent escape";
      }
      // Skips the two hex digits; the loop's own step passes the last one.
      i += 2;
    } else if (!allowed(c)) {
      return "character not allowed";
    }
  }
  return nullptr;
}

// Reads a decimal IPv4 part: "0" to "255", no leading zero.
bool is_ipv4_part(std::string_view part) {
  // Three digits at most keeps the int small; "256" then fails the range test, "00" and "07" the
  // leading-zero test.
  if (part.empty() || part.size() > 3) return false;
  for (const char c : part) {
    if (!is_digit(c)) return false;
  }
  if (part.size() > 1 && part[0] == '0') return false;
  int value = 0;
  for (const char c : part) value = value * 10 + (c - '0');
  return value <= 255;
}

bool is_canonical_ipv4(std::string_view host) {
  int parts = 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = host.find('.', start);
    const auto part = host.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (!is_ipv4_part(part)) return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts == 4;
}

// A label that a browser would read as a number: decimal digits, or "0x" and hex digits.
bool looks_numeric(std::string_view label) {
  if (label.empty()) return false;
  // "0x" alone counts as numeric, since an empty rest passes the hex loop.
  if (label.size() >= 2 && label[0] == '0' && (label[1] == 'x' || label[1] == 'X')) {
    for (const char c : label.substr(2)) {
      if (!is_hex(c)) return false;
    }
    return true;
  }
  for (const char c : label) {
    if (!is_digit(c)) return false;
  }
  return true;
}

// The inside of "[...]": eight hex groups, or fewer with one "::", the last two groups
// optionally written as a dotted IPv4 address. No zone identifiers.
bool is_ipv6_literal(std::string_view text) {
  int groups = 0;
  bool compressed = false;
  std::size_t i = 0;
  // A leading "::" opens the one compression and "::" alone is complete; a single leading ':' is
  // refused.
  if (text.substr(0, 2) == "::") {
    compressed = true;
    i = 2;
    if (i == text.size()) return true;
  } else if (!text.empty() && text[0] == ':') {
    return false;
  }
  while (i < text.size()) {
    const std::size_t end = text.find(':', i);
    const auto piece = text.substr(i, end == std::string_view::npos ? end : end - i);
    if (piece.find('.') != std::string_view::npos) {
      if (end != std::string_view::npos || !is_canonical_ipv4(piece)) return false;
      groups += 2;
      break;
    }
    if (piece.empty() || piece.size() > 4) return false;
    for (const char c : piece) {
      if (!is_hex(c)) return false;
    }
    ++groups;
    if (end == std::string_view::npos) break;
    i = end + 1;
    // A ':' right after a group's ':' is the one allowed "::"; "1:::2" takes it and then meets an
    // empty piece, which fails.
    if (i < text.size() && text[i] == ':') {
      if (compressed) return false;
      compressed = true;
      ++i;
    } else if (i == text.size()) {
      return false;  // a single trailing ':'
    }
  }
  // With "::" at most seven groups may be written, without it exactly eight: "1::2" has 2,
  // "1:2:3:4:5:6:7:8" has 8.
  return compressed ? groups < 8 : groups == 8;
}

const char* check_host(std::string_view host) {
  // The caller passes only a non-empty host, since front() and back() are read unchecked.
  if (host.front() == '[') {
    if (host.back() != ']' || !is_ipv6_literal(host.substr(1, host.size() - 2))) {
      return "invalid IPv6 literal";
    }
    return nullptr;
  }
  // '%' is not in this set, so a host holds no escapes.
  for (const char c : host) {
    if (!is_alpha(c) && !is_digit(c) && c != '-' && c != '.' && c != '_' && c != '~') {
      return "character not allowed in host";
    }
  }
  std::string_view labels = host;
  // One trailing dot is set aside; "a.." still leaves "a.", whose last label is empty.
  const bool trailing_dot = labels.back() == '.';
  if (trailing_dot) labels.remove_suffix(1);
  if (labels.empty()) return "empty host label";
  for (std::size_t start = 0;;) {
    const std::size_t dot = labels.find('.', start);
    // dot == start catches a leading or doubled dot; start == size catches a dot still at the end.
    if (dot == start || start == labels.size()) return "empty host label";
    if (dot == std::string_view::npos) {
      if (looks_numeric(labels.substr(start)) && (trailing_dot || !is_canonical_ipv4(labels))) {
        return "numeric host that is not a canonical IPv4 address";
      }
      return nullptr;
    }
    start = dot + 1;
  }
}

}  // namespace

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return std::uint16_t{80};
  if (scheme == "https" || scheme == "wss") return std::uint16_t{443};
  return std::nullopt;
}

Result<Url> parse_url(std::string_view text) {
  const auto refuse = [text](std::string_view why) {
    return fail("invalid URL \"" + std::string(text) + "\": " + std::string(why));
  };
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes up to 0x20 include space, so no whitespace passes.
    if (byte <= 0x20 || byte == 0x7F) return refuse("space or control character");
    if (byte >= 0x80) return refuse("non-ASCII character");
    if (c == '\\') return refuse("backslash");
  }

  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return refuse("missing scheme");
  const std::string_view scheme_text = text.substr(0, colon);
  if (!is_alpha(scheme_text[0])) return refuse("missing scheme");
  for (const char c : scheme_text) {
    if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') {
      return refuse("missing scheme");
    }
  }
  // Requires "//" right after the colon, so "mailto:x" is refused; this also keeps colon + 3
  // within the text.
  if (text.substr(colon + 1, 2) != "//") return refuse("not an absolute hierarchical URL");

  Url url;
  url.scheme = lower(scheme_text);
  std::string_view rest = text.substr(colon + 3);

  // rest keeps the delimiter, so the path starts with '/' or is empty when '?' or '#' directly
  // follows the authority.
  const std::size_t authority_end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, authority_end);
  rest = authority_end == std::string_view::npos ? std::string_view{} : rest.substr(authority_end);

  if (const std::size_t at = authority.find('@'); at != std::string_view::npos) {
    if (authority.find('@', at + 1) != std::string_view::npos) return refuse("more than one '@'");
    const std::string_view userinfo = authority.substr(0, at);
    if (userinfo.empty()) return refuse("empty userinfo");
    if (const char* why = check_component(
            userinfo, [](char c) { return is_unreserved(c) || is_sub_delim(c) || c == ':'; })) {
      return refuse(std::string("userinfo: ") + why);
    }
    url.userinfo = std::string(userinfo);
    authority = authority.substr(at + 1);
  }

  // The port is after the last ':' that is not inside an IPv6 literal.
  std::string_view host = authority;
  const std::size_t bracket = authority.rfind(']');
  const std::size_t port_colon = authority.rfind(':');
  // In "[::1]:8080" the last ':' is past ']' and starts the port; in "[::1]" it lies inside the
  // brackets, so there is no port.
  if (port_colon != std::string_view::npos &&
      (bracket == std::string_view::npos || port_colon > bracket)) {
    host = authority.substr(0, port_colon);
    const std::string_view port = authority.substr(port_colon + 1);
    if (port.empty()) return refuse("empty port");
    std::uint32_t value = 0;
    for (const char c : port) {
      if (!is_digit(c)) return refuse("port is not a number");
      value = value * 10 + static_cast<std::uint32_t>(c - '0');
      // Testing after each digit keeps the 32-bit value from wrapping; leading zeros pass, so
      // "080" is stored as 80 and rebuilt as "80".
      if (value > 65535) return refuse("port out of range");
    }
    url.port = static_cast<std::uint16_t>(value);
  }

  if (host.empty()) {
    if (is_special(url.scheme)) return refuse("empty host");
    if (url.port || !url.userinfo.empty()) return refuse("userinfo or port without a host");
  } else if (const char* why = check_host(host)) {
    return refuse(why);
  }
  // This also lower-cases hex digits inside an IPv6 literal.
  url.host = lower(host);

  // The fragment is cut first, so a '?' after '#' stays in the fragment.
  const std::size_t hash = rest.find('#');
  bool has_fragment = false;
  if (hash != std::string_view::npos) {
    url.fragment = std::string(rest.substr(hash + 1));
    rest = rest.substr(0, hash);
    has_fragment = true;
  }
  const std::size_t question = rest.find('?');
  bool has_query = false;
  if (question != std::string_view::npos) {
    url.query = std::string(rest.substr(question + 1));
    rest = rest.substr(0, question);
    has_query = true;
  }
  url.path = std::string(rest);
  if (url.path.empty() && is_special(url.scheme)) url.path = "/";

  const auto pchar_or_slash = [](char c) { return is_pchar(c) || c == '/'; };
  const auto query_char = [](char c) { return is_pchar(c) || c == '/' || c == '?'; };
  if (const char* why = check_component(url.path, pchar_or_slash)) {
    return refuse(std::string("path: ") + why);
  }
  if (const char* why = check_component(url.query, query_char)) {
    return refuse(std::string("query: ") + why);
  }
  if (const char* why = check_component(url.fragment, query_char)) {
    return refuse(std::string("fragment: ") + why);
  }

  url.text = url.scheme + "://";
  if (!url.userinfo.empty()) url.text += url.userinfo + "@";
  url.text += url.host;
  if (url.port) url.text += ":" + std::to_string(*url.port);
  url.text += url.path;
  if (has_query) url.text += "?" + url.query;
  if (has_fragment) url.text += "#" + url.fragment;
  return url;
}

}  // namespace qv::shell
