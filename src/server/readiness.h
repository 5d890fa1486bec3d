#pragma once
// The readiness wait: polls 127.0.0.1 and the port until a connection is accepted or the
// deadline passes. wait_for_port takes any listener; wait_for_own_server, the start-up's wait,
// also ends when our child has ended, and takes only a listener of the child's own.

#include <chrono>
#include <cstdint>

#include "platform/process.h"
#include "server/listener_ownership.h"

namespace qv::server {

inline constexpr std::chrono::milliseconds kPollInterval{200};
inline constexpr std::chrono::seconds kServerReadyTimeout{30};

// True when a connection was accepted before the deadline (entry time plus `timeout`). The
// deadline is tested before every attempt, so a zero timeout makes no attempt. Throws
// std::overflow_error when the deadline cannot be represented.
bool wait_for_port(std::uint16_t port, std::chrono::nanoseconds timeout);

struct ServerReadiness {
  enum class Kind {
    Ready,          // a connection was accepted by the child or a descendant of it
    ChildEnded,     // the child ended before: `status`
    OtherListener,  // a connection was accepted by another program: `other`
    TimedOut,       // the deadline passed first
  };
  Kind kind = Kind::TimedOut;
  platform::ExitStatus status;
  OtherListener other;
};

// Like wait_for_port, for the server `child` just started: after each refused attempt the
// pause ends early when the child ends, and an accepted connection counts only once the
// listener is found to be the child's (one that is gone by then is waited for again).
ServerReadiness wait_for_own_server(std::uint16_t port, std::chrono::nanoseconds timeout,
                                    const platform::ChildProcess& child);

}  // namespace qv::server
