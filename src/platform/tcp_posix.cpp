/*
 * Opens a TCP connection to a socket address given as text on POSIX systems. parse_address splits
 * the text with split_socket_address and fills an IPv4 or IPv6 sockaddr. tcp_connect then opens a
 * close-on-exec stream socket of that family and connects it. A connect cut short by a signal is
 * waited out with poll, and its outcome is read from SO_ERROR.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/socket_address.h"
#include "platform/tcp.h"

namespace qv::platform {
namespace {

struct SocketAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;
};

// False when the text does not split into host and port, or when the host is not a numeric address
// of the reported family. inet_pton does no name lookup.
bool parse_address(std::string_view text, SocketAddress& out) {
  const auto parts = split_socket_address(text);
  if (!parts) return false;
  if (parts->ipv6) {
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_port = htons(parts->port);
    if (inet_pton(AF_INET6, parts->host.c_str(), &a.sin6_addr) != 1) return false;
    std::memcpy(&out.storage, &a, sizeof a);
    out.length = sizeof a;
    return true;
  }
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(parts->port);
  if (inet_pton(AF_INET, parts->host.c_str(), &a.sin_addr) != 1) return false;
  std::memcpy(&out.storage, &a, sizeof a);
  out.length = sizeof a;
  return true;
}

}  // namespace

void TcpStream::close() {
  if (native_ >= 0) {
    ::close(static_cast<int>(native_));
    // -1 marks the stream as closed, so a second close does nothing.
    native_ = -1;
  }
}

Result<TcpStream, IoError> tcp_connect(std::string_view address) {
  SocketAddress target;
  if (!parse_address(address, target)) return Unexpected{IoError::own("invalid socket address")};
  const int fd = ::socket(target.storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Unexpected{IoError::last_os_error()};
  TcpStream stream(fd);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&target.storage), target.length) == 0) {
    return stream;
  }
  if (errno != EINTR) return Unexpected{IoError::last_os_error()};
  // An interrupted connect goes on in the background: wait for its outcome.
  pollfd p{fd, POLLOUT, 0};
  // With no timeout, poll returns only when the pending connect ends; a signal during the wait
  // just retries.
  while (::poll(&p, 1, -1) < 0) {
    if (errno != EINTR) return Unexpected{IoError::last_os_error()};
  }
  int error = 0;
  socklen_t length = sizeof error;
  // Writability alone does not mean the connect succeeded: SO_ERROR holds its outcome, which is 0
  // on success.
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
    return Unexpected{IoError::last_os_error()};
  }
  if (error != 0) return Unexpected{IoError::from_os(error)};
  return stream;
}

}  // namespace qv::platform
