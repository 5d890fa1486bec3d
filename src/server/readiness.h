#pragma once
// The readiness wait: polls 127.0.0.1 and the port until a connection is accepted or the
// deadline passes. Any listener counts; nothing is sent or read.

#include <chrono>
#include <cstdint>

namespace qv::server {

inline constexpr std::chrono::milliseconds kPollInterval{200};
inline constexpr std::chrono::seconds kServerReadyTimeout{30};

// True when a connection was accepted before the deadline (entry time plus `timeout`). The
// deadline is tested before every attempt, so a zero timeout makes no attempt. Throws
// std::overflow_error when the deadline cannot be represented.
bool wait_for_port(std::uint16_t port, std::chrono::nanoseconds timeout);

}  // namespace qv::server
