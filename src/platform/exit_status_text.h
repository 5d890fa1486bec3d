#pragma once
// How a child process ended, in words for the error page.

#include <string>

#include "platform/process.h"

namespace qv::platform {

// "exit code 1"; POSIX: "signal 9 (SIGKILL)" for a process ended by a signal; Windows: large
// status codes in hexadecimal ("exit code 0xC0000005").
std::string exit_status_text(const ExitStatus& status);

}  // namespace qv::platform
