#pragma once
// Port clean-up before the server starts: when something accepts connections on 127.0.0.1 and
// the port, every process listed as listening on the port is ended (asked first where the system
// can ask, then forced), then a pause of 500 ms lets the system release the port. Nothing is
// reported: the launch goes on regardless.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/io_error.h"

namespace qv::server {

// The owning-process fields of the listing's lines that are TCP listeners on `port`: at least
// five whitespace-separated fields, field 0 "tcp" and field 3 "listening" (ASCII letter case
// ignored), field 1 ending in ":<port>". One entry per matching line, unchanged and in order.
// The listing's bytes need not be valid UTF-8.
std::vector<std::string> listening_process_ids(std::string_view listing, std::uint16_t port);

// The system steps of the clean-up; tests may wrap them.
struct PortCleanupSteps {
  std::function<Result<std::string, platform::IoError>()> listing;
  std::function<void(std::string_view process_id)> end_process;
  std::function<void(std::chrono::nanoseconds)> pause;
};
PortCleanupSteps system_port_cleanup_steps();

inline constexpr std::chrono::milliseconds kPortReleasePause{500};

void free_port(std::uint16_t port, const PortCleanupSteps& steps);
void free_port(std::uint16_t port);
// free_port on SERVER_PORT.
void free_server_port();

}  // namespace qv::server
