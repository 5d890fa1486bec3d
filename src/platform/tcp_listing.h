#pragma once
// The machine's TCP sockets, and the forced end of a process by its id: what the port clean-up
// needs from the system. On Windows these are "netstat -ano -p TCP" and "taskkill /F /PID";
// elsewhere the layer builds the same listing itself.

#include <chrono>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/io_error.h"

namespace qv::platform {

// A listing in netstat's five-column form, one socket per line: protocol ("TCP"), local address
// and port, foreign address and port, state ("LISTENING", "ESTABLISHED", ...), owning process
// id. The bytes may hold header lines and need not be valid UTF-8.
Result<std::string, IoError> tcp_listing();

// Ends the process whose id `process_id` names, by force, without waiting for it. A text that
// is not a process id fails.
Result<void, IoError> force_end_process(std::string_view process_id);

// Ends the process whose id `process_id` names and waits for its end. POSIX: SIGTERM, up to
// `grace` for it to end by itself, then SIGKILL and up to `grace` again; the process is held by
// a descriptor of its own from the first look on, so a signal never reaches a process that
// took the id over. Windows: as force_end_process (a console program has no polite signal).
Result<void, IoError> stop_listed_process(std::string_view process_id,
                                          std::chrono::milliseconds grace);

}  // namespace qv::platform
