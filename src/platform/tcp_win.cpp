#include <cstdint>
#include <cstring>
#include <string>

#include "platform/socket_address.h"
#include "platform/tcp.h"
#include "platform/win/windows_api.h"

namespace qv::platform {
namespace {

struct SocketAddress {
  sockaddr_storage storage{};
  int length = 0;
};

bool parse_address(std::string_view text, SocketAddress& out) {
  const auto parts = split_socket_address(text);
  if (!parts) return false;
  if (parts->ipv6) {
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_port = htons(parts->port);
    if (::inet_pton(AF_INET6, parts->host.c_str(), &a.sin6_addr) != 1) return false;
    std::memcpy(&out.storage, &a, sizeof a);
    out.length = sizeof a;
    return true;
  }
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(parts->port);
  if (::inet_pton(AF_INET, parts->host.c_str(), &a.sin_addr) != 1) return false;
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
