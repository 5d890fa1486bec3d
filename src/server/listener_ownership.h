#pragma once
// Whose listener answered on 127.0.0.1 and the port: only our child, or a process descending
// from it, may be taken for the application's server. A listener whose owner the system does
// not show counts as another program's; only a system that shows no socket's owner at all
// leaves nothing to check.

#include <cstdint>
#include <optional>
#include <string>

namespace qv::server {

struct OtherListener {
  std::optional<std::int64_t> pid;
  std::string name;  // where readable
  std::string user;  // where the system tells it
};

struct PortOwnership {
  enum class Kind {
    Ours,        // every listener belongs to the child or a descendant
    Other,       // at least one does not, or cannot be told: `other` is the first such one
    NoListener,  // nothing listens any more (it ended after accepting)
  };
  Kind kind = Kind::NoListener;
  OtherListener other;
};

PortOwnership port_ownership(std::uint16_t port, std::int64_t child_pid);

}  // namespace qv::server
