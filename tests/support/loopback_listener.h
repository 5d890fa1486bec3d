#pragma once
// A listening TCP socket of the test's own on 127.0.0.1, on a port the system picks; closed with
// the object.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>

namespace qv::testing {

class LoopbackListener {
 public:
  // `type_flags` join SOCK_STREAM | SOCK_CLOEXEC, e.g. SOCK_NONBLOCK for accepts that never block.
  explicit LoopbackListener(int type_flags = 0)
      : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | type_flags, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(fd_, 16) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
      close();
      throw std::runtime_error("no listening socket on 127.0.0.1");
    }
    port_ = ntohs(a.sin_port);
  }
  ~LoopbackListener() { close(); }
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd() const { return fd_; }
  std::uint16_t port() const { return port_; }

 private:
  int fd_;
  std::uint16_t port_ = 0;
};

// A port that nothing listened on a moment ago.
inline std::uint16_t free_ephemeral_port() {
  return LoopbackListener().port();
}

}  // namespace qv::testing
