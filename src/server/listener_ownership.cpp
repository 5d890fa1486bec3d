#include "server/listener_ownership.h"

#include "platform/process_tree.h"
#include "platform/tcp_listing.h"

namespace qv::server {

PortOwnership port_ownership(std::uint16_t port, std::int64_t child_pid) {
  auto listeners = platform::loopback_port_listeners(port);
  // Without the table nothing proves the listener ours.
  if (!listeners) return PortOwnership{PortOwnership::Kind::Other, {}};
  if (listeners.value().empty()) return PortOwnership{PortOwnership::Kind::NoListener, {}};
  for (const platform::PortListener& listener : listeners.value()) {
    // A system that reports no owners (Wine) cannot be asked; Windows itself always does.
    if (!listener.owners_reported) continue;
    if (listener.pid) {
      auto ours = platform::is_same_or_descendant(child_pid, *listener.pid);
      if (ours && ours.value()) continue;
    }
    OtherListener other{listener.pid, {}, listener.user};
    if (listener.pid) {
      if (auto name = platform::process_name(*listener.pid)) other.name = std::move(name).value();
    }
    return PortOwnership{PortOwnership::Kind::Other, std::move(other)};
  }
  return PortOwnership{PortOwnership::Kind::Ours, {}};
}

}  // namespace qv::server
