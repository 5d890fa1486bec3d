#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/tcp.h"
#include "platform/win/windows_api.h"

namespace qv::platform {
namespace {

struct SocketAddress {
  sockaddr_storage storage{};
  int length = 0;
};

bool parse_port(std::string_view text, std::uint16_t& port) {
  if (text.empty() || text.size() > 5) return false;
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value > 65535) return false;
  port = static_cast<std::uint16_t>(value);
  return true;
}

bool parse_address(std::string_view text, SocketAddress& out) {
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return false;
  std::uint16_t port = 0;
  if (!parse_port(text.substr(colon + 1), port)) return false;
  const std::string_view host = text.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    const std::string h(host.substr(1, host.size() - 2));
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_port = htons(port);
    if (::inet_pton(AF_INET6, h.c_str(), &a.sin6_addr) != 1) return false;
    std::memcpy(&out.storage, &a, sizeof a);
    out.length = sizeof a;
    return true;
  }
  const std::string h(host);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  if (::inet_pton(AF_INET, h.c_str(), &a.sin_addr) != 1) return false;
  std::memcpy(&out.storage, &a, sizeof a);
  out.length = sizeof a;
  return true;
}

// Winsock is started by the first connection attempt and stays up for the life of the
// process; the outcome of that one start is kept.
int winsock_start_error() {
  static const int error = [] {
    WSADATA data{};
    return ::WSAStartup(MAKEWORD(2, 2), &data);
  }();
  return error;
}

SOCKET open_socket(int family) {
  // Never inherited: a child started meanwhile must not hold the connection open.
  SOCKET s = ::WSASocketW(family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET && ::WSAGetLastError() == WSAEINVAL) {
    // Systems before Windows 7 SP1 lack the flag.
    s = ::WSASocketW(family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, 0);
    if (s != INVALID_SOCKET) {
      ::SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    }
  }
  return s;
}

}  // namespace

void TcpStream::close() {
  if (native_ >= 0) {
    ::closesocket(static_cast<SOCKET>(native_));
    native_ = -1;
  }
}

Result<TcpStream, IoError> tcp_connect(std::string_view address) {
  SocketAddress target;
  if (!parse_address(address, target)) return Unexpected{IoError::own("invalid socket address")};
  if (const int error = winsock_start_error(); error != 0) {
    return Unexpected{IoError::from_os(error)};
  }
  const SOCKET s = open_socket(target.storage.ss_family);
  if (s == INVALID_SOCKET) return Unexpected{IoError::from_os(::WSAGetLastError())};
  TcpStream stream(static_cast<long long>(s));
  if (::connect(s, reinterpret_cast<const sockaddr*>(&target.storage), target.length) != 0) {
    return Unexpected{IoError::from_os(::WSAGetLastError())};
  }
  return stream;
}

}  // namespace qv::platform
