#pragma once
// Starting the local server: port clean-up, script and runtime search, the two log files, the
// child process, and storing the child in SERVER_PROCESS.

#include <cstdint>
#include <filesystem>
#include <stdexcept>

#include "base/result.h"
#include "server/launch_error.h"

namespace qv::server {

inline constexpr const char* kStdoutLogName = "server-stdout.log";
inline constexpr const char* kStderrLogName = "server-stderr.log";

// Thrown when SERVER_PROCESS is poisoned while the child is being stored: a broken invariant
// that ends the start-up thread. The started child runs on, untracked.
class ServerSlotPoisoned : public std::runtime_error {
 public:
  ServerSlotPoisoned() : std::runtime_error("the server process slot is poisoned") {}
};

// Success once the child runs and is stored in SERVER_PROCESS; ServerMissing, SpawnFailed or
// LogsUnwritable otherwise, with nothing stored and no child running. `port` is the one freed
// first and handed to the child as PORT.
Result<void, LaunchError> launch_server_on_port(const std::filesystem::path& resource_dir,
                                                const std::filesystem::path& log_dir,
                                                std::uint16_t port);
// launch_server_on_port with SERVER_PORT.
Result<void, LaunchError> launch_server(const std::filesystem::path& resource_dir,
                                        const std::filesystem::path& log_dir);

}  // namespace qv::server
