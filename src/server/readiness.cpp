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

}  // namespace qv::server
