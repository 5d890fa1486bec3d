/*
 * Splits an address text at its last colon into host and decimal port and strips the brackets of
 * an IPv6 literal. For example, "[::1]:3000" gives host "::1", port 3000 and ipv6 true.
 */
#include "platform/socket_address.h"

#include <charconv>

namespace qv::platform {
namespace {

std::optional<std::uint16_t> parse_port(std::string_view text) {
  // At most five characters, so "65536" passes here but fails the range test below.
  if (text.empty() || text.size() > 5) return std::nullopt;
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

}  // namespace

std::optional<SocketAddressText> split_socket_address(std::string_view text) {
  // rfind, so the colons inside an IPv6 literal stay in the host.
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto port = parse_port(text.substr(colon + 1));
  if (!port) return std::nullopt;
  const std::string_view host = text.substr(0, colon);
  // An empty host, as in ":80", is returned as is.
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    return SocketAddressText{std::string(host.substr(1, host.size() - 2)), *port, true};
  }
  return SocketAddressText{std::string(host), *port, false};
}

}  // namespace qv::platform
