#pragma once
// The numeric socket address texts that tcp_connect takes: "127.0.0.1:3000" or "[::1]:3000".
// Splitting the text is the same everywhere; turning the host into a socket address is the OS's.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv::platform {

struct SocketAddressText {
  std::string host;  // without the brackets of an IPv6 literal
  std::uint16_t port = 0;
  bool ipv6 = false;
};

// Nothing when the text has no ":port" with a decimal port of at most 65535.
std::optional<SocketAddressText> split_socket_address(std::string_view text);

}  // namespace qv::platform
