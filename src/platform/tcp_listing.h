#pragma once
// The machine's TCP sockets, and the forced end of a process by its id: what the port clean-up
// needs from the system. On Windows these are "netstat -ano -p TCP" and "taskkill /F /PID";
// elsewhere the layer builds the same listing itself.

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

}  // namespace qv::platform
