#pragma once
// The machine's TCP sockets, and the forced end of a process by its id: what the port clean-up
// needs from the system. On Windows these are "netstat -ano -p TCP" and "taskkill /F /PID";
// elsewhere the layer builds the same listing itself.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/io_error.h"

namespace qv::platform {

// A listing in netstat's five-column form, one socket per line: protocol ("TCP"), local address
// and port, foreign address and port, state ("LISTENING", "ESTABLISHED", ...), owning process
// id. The bytes may hold header lines and need not be valid UTF-8. POSIX: a socket of another
// user than the launcher's lists "-" as its owner, so that the port clean-up never ends it.
Result<std::string, IoError> tcp_listing();

// A TCP listener and who holds it.
struct PortListener {
  // The process holding the socket; nothing when the system does not let the launcher see it
  // (another user's process on POSIX; a system that reports no owner on Windows).
  std::optional<std::int64_t> pid;
  // The user that made the socket, where the system tells it (POSIX); empty otherwise.
  std::string user;
  // False when the system tells no socket's owner at all (Wine's table gives every socket the
  // owner 0, which no real listener has): then there is nothing to check against.
  bool owners_reported = true;
  friend bool operator==(const PortListener&, const PortListener&) = default;
};

// Every listener that can take a connection to 127.0.0.1 and `port`: bound to that address or
// to any address, IPv4 or IPv6 (an IPv6 listener on any address may take IPv4 connections).
// A socket held by several processes gives one entry per process.
Result<std::vector<PortListener>, IoError> loopback_port_listeners(std::uint16_t port);

// Ends the process whose id `process_id` names, by force, without waiting for it. A text that
// is not a process id fails.
Result<void, IoError> force_end_process(std::string_view process_id);

// Ends the process whose id `process_id` names and waits for its end. POSIX: SIGTERM, up to
// `grace` for it to end by itself, then SIGKILL and up to `grace` again; the process is held by
// a descriptor of its own from the first look on, so a signal never reaches a process that
// took the id over; a process that leads its process group is ended with its group. Windows:
// as force_end_process (a console program has no polite signal), refused for a process that
// runs as another user (where its user can be read).
Result<void, IoError> stop_listed_process(std::string_view process_id,
                                          std::chrono::milliseconds grace);

}  // namespace qv::platform
