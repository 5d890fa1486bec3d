#pragma once
// A listening TCP socket of the test's own on 127.0.0.1, on a port the system picks; closed with
// the object. One implementation per OS (loopback_listener_posix.cpp, _win.cpp).

#include <cstdint>

namespace qv::testing {

class LoopbackListener {
 public:
  // Throws when no socket can be had. A non-blocking listener's accepts never wait.
  explicit LoopbackListener(bool nonblocking = false);
  ~LoopbackListener() { close(); }
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  void close();
  std::uint16_t port() const { return port_; }

  struct Taken {
    int connections = 0;
    int with_data = 0;  // of those, the ones that sent a byte before they closed
  };
  // Accepts every connection that waits now (the listener must be non-blocking), reads each up to
  // its end and closes it.
  Taken take_connections();

 private:
  long long native_ = -1;  // a descriptor on POSIX, a SOCKET on Windows
  std::uint16_t port_ = 0;
};

// A port that nothing listened on a moment ago.
inline std::uint16_t free_ephemeral_port() {
  return LoopbackListener().port();
}

}  // namespace qv::testing
