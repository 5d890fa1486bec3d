#pragma once
// The outcome of a failed start of the local server. Made by the launch (the first three) and
// by the start-up thread (the others), and by the launcher's watch of the server's page
// (NotResponding, ServerStopped); turned into text only by the error page's code.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace qv::server {

struct ServerMissing {
  std::vector<std::filesystem::path> searched;  // every script path tried, in search order
};
struct SpawnFailed {
  std::string error;  // io_error_text of the start error
};
struct LogsUnwritable {
  std::string error;  // io_error_text of the open error
};
struct NotResponding {};
// Our child ended: before its port accepted a connection, or later, while its pages were shown.
struct ServerStopped {
  std::string how;          // "exit code 1", "signal 9 (SIGKILL)"
  std::string stderr_tail;  // lines of server-stderr.log (stderr_excerpt); empty when none
  bool during_startup = true;
};
// The port accepted, but the listener is not our child or one of its descendants.
struct PortTaken {
  std::uint16_t port = 0;
  std::optional<std::int64_t> pid;  // nothing when the system does not show the owner
  std::string name;                 // the program's name, where readable
  std::string user;                 // the socket's user, where the system tells it
};

using LaunchError = std::variant<ServerMissing, SpawnFailed, LogsUnwritable, NotResponding,
                                 ServerStopped, PortTaken>;

}  // namespace qv::server
