#pragma once
// The fork and exec of a child. Everything the child needs is made before the fork, so that only
// async-signal-safe calls run between fork and exec.
//
// The child is bound to the launcher's life: it asks the system for SIGKILL when its parent
// ends (PR_SET_PDEATHSIG) and ends at once when the launcher is already gone. The system sends
// that signal when the *thread* that forked ends, so every fork happens on one starter thread
// that lives as long as the launcher.

#include <sys/types.h>

#include <string>
#include <vector>

#include "base/result.h"
#include "platform/io_error.h"

namespace qv::platform {

struct PreparedStart {
  std::string executable;         // the file to run, as found by the program search
  std::vector<std::string> argv;  // the program name first
  std::vector<std::string> envp;  // "NAME=value", the whole environment
  std::string working_dir;        // empty: the launcher's own
  int out_fd = -1;                // -1: the null device
  int err_fd = -1;                // -1: the null device
};

// Starts the child on the starter thread and returns its id once it runs the program. A child
// that cannot run it (no such file, no permission, no folder) is reaped here and its error
// returned.
Result<pid_t, IoError> start_bound_child(const PreparedStart& start);

}  // namespace qv::platform
