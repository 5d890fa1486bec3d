#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "support/loopback_listener.h"

namespace qv::testing {

LoopbackListener::LoopbackListener(bool nonblocking) {
  const int fd =
      ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (nonblocking ? SOCK_NONBLOCK : 0), 0);
  native_ = fd;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  // Any failing step closes the descriptor before throwing, because no destructor runs after a
  // throwing constructor.
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::listen(fd, 16) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    close();
    throw std::runtime_error("no listening socket on 127.0.0.1");
  }
  port_ = ntohs(a.sin_port);
}

void LoopbackListener::close() {
  if (native_ >= 0) ::close(static_cast<int>(native_));
  native_ = -1;
}

LoopbackListener::Taken LoopbackListener::take_connections() {
  Taken taken;
  for (;;) {
    const int c = ::accept4(static_cast<int>(native_), nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) return taken;
    ++taken.connections;
    char byte = 0;
    ::fcntl(c, F_SETFL, 0);
    if (::read(c, &byte, 1) != 0) ++taken.with_data;
    ::close(c);
  }
}

}  // namespace qv::testing
