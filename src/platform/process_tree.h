#pragma once
// Other processes of the machine, as far as the launcher needs to know them: whether one is our
// child or descends from it, and what program it runs.

#include <cstdint>
#include <string>

#include "base/result.h"
#include "platform/io_error.h"

namespace qv::platform {

// True when `pid` is `root_pid` itself or a process whose chain of parents leads to it. A parent
// must have been started before its child for the link to count, so that an id the system gave
// again to a newer process does not make a stranger a descendant. A chain that cannot be read
// to its end (a process gone meanwhile) gives false; an error only when nothing of `pid` can be
// read.
Result<bool, IoError> is_same_or_descendant(std::int64_t root_pid, std::int64_t pid);

// The short name of the program that process `pid` runs ("node"), where the system shows it.
Result<std::string, IoError> process_name(std::int64_t pid);

}  // namespace qv::platform
