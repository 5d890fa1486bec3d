#pragma once
// The outcome of a failed start of the local server. Made by the launch (the first three) and
// by the start-up thread (NotResponding); turned into text only by the start-up thread.

#include <filesystem>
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

using LaunchError = std::variant<ServerMissing, SpawnFailed, LogsUnwritable, NotResponding>;

}  // namespace qv::server
