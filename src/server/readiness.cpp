#include "server/readiness.h"

#include <string>

#include "platform/clock.h"
#include "platform/tcp.h"

namespace qv::server {

bool wait_for_port(std::uint16_t port, std::chrono::nanoseconds timeout) {
  const platform::Instant deadline = platform::add_duration(platform::monotonic_now(), timeout);
  for (;;) {
    if (platform::monotonic_now() >= deadline) return false;
    auto connection = platform::tcp_connect("127.0.0.1:" + std::to_string(port));
    if (connection) return true;  // closed at once, unused
    platform::sleep_for(kPollInterval);
  }
}

ServerReadiness wait_for_own_server(std::uint16_t port, std::chrono::nanoseconds timeout,
                                    const platform::ChildProcess& child) {
  using Kind = ServerReadiness::Kind;
  const platform::Instant deadline = platform::add_duration(platform::monotonic_now(), timeout);
  for (;;) {
    if (platform::monotonic_now() >= deadline) return ServerReadiness{Kind::TimedOut, {}, {}};
    // Asked before the child's end: a port taken by another program explains a child that
    // ended with "address in use" better than its exit does.
    if (platform::tcp_connect("127.0.0.1:" + std::to_string(port))) {
      PortOwnership owner = port_ownership(port, child.id());
      if (owner.kind == PortOwnership::Kind::Ours) return ServerReadiness{Kind::Ready, {}, {}};
      if (owner.kind == PortOwnership::Kind::Other) {
        return ServerReadiness{Kind::OtherListener, {}, std::move(owner.other)};
      }
    }
    if (const auto status = child.try_wait()) return ServerReadiness{Kind::ChildEnded, *status, {}};
    (void)child.wait_for(kPollInterval);
  }
}

}  // namespace qv::server
