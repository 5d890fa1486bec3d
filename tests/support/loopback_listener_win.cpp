#include <stdexcept>

#include "platform/win/windows_api.h"
#include "support/loopback_listener.h"

namespace qv::testing {
namespace {

// Winsock is started once for the test process and left running.
void start_winsock() {
  // The function-local static runs WSAStartup once, thread-safely, and keeps its outcome, so a
  // failed start throws on every later call.
  static const bool started = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  if (!started) throw std::runtime_error("Winsock does not start");
}

void set_blocking(SOCKET s, bool blocking) {
  u_long nonblocking = blocking ? 0 : 1;
  ::ioctlsocket(s, FIONBIO, &nonblocking);
}

}  // namespace

LoopbackListener::LoopbackListener(bool nonblocking) {
  start_winsock();
  const SOCKET s = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) throw std::runtime_error("no listening socket on 127.0.0.1");
  native_ = static_cast<long long>(s);
  // Another socket may not take the port over while this one holds it.
  BOOL exclusive = TRUE;
  ::setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
               sizeof exclusive);
  if (nonblocking) set_blocking(s, false);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int len = sizeof a;
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(s, 16) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    // close releases the socket before throwing, because no destructor runs after a throwing
    // constructor.
    close();
    throw std::runtime_error("no listening socket on 127.0.0.1");
  }
  port_ = ntohs(a.sin_port);
}

void LoopbackListener::close() {
  if (native_ >= 0) ::closesocket(static_cast<SOCKET>(native_));
  native_ = -1;
}

LoopbackListener::Taken LoopbackListener::take_connections() {
  Taken taken;
  for (;;) {
    const SOCKET c = ::accept(static_cast<SOCKET>(native_), nullptr, nullptr);
    if (c == INVALID_SOCKET) return taken;
    ++taken.connections;
    set_blocking(c, true);
    char byte = 0;
    if (::recv(c, &byte, 1, 0) != 0) ++taken.with_data;
    ::closesocket(c);
  }
}

}  // namespace qv::testing
