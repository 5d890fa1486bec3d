#pragma once
// Starting the local server: port clean-up, script and runtime search, the two log files, the
// child process, and storing the child in SERVER_PROCESS.

#include <cstdint>
#include <filesystem>
#include <stdexcept>

#include "base/result.h"
#include "platform/process.h"
#include "server/launch_error.h"
#include "server/server_logs.h"

namespace qv::server {

// Thrown when SERVER_PROCESS is poisoned while the child is being stored: a broken invariant
// that ends the start-up thread. The started child runs on, untracked.
class ServerSlotPoisoned : public std::runtime_error {
 public:
  ServerSlotPoisoned() : std::runtime_error("the server process slot is poisoned") {}
};

// Success once the child runs and is stored in SERVER_PROCESS, with a second handle on the same
// child for the readiness wait to watch (releasing it leaves the child and the slot alone);
// ServerMissing, SpawnFailed or LogsUnwritable otherwise, with nothing stored and no child
// running. `port` is the one freed first and handed to the child as PORT. The logs of the
// start before are kept under their ".previous" names before the two logs are emptied.
Result<platform::ChildProcess, LaunchError> launch_server_on_port(
    const std::filesystem::path& resource_dir, const std::filesystem::path& log_dir,
    std::uint16_t port);
// launch_server_on_port with SERVER_PORT.
Result<platform::ChildProcess, LaunchError> launch_server(const std::filesystem::path& resource_dir,
                                                          const std::filesystem::path& log_dir);

}  // namespace qv::server
