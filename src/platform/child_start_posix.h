#pragma once
// The fork and exec of a child. Everything the child needs is made before the fork, so that only
// async-signal-safe calls run between fork and exec.
//
// The child is bound to the launcher's life: it asks the system for SIGKILL when its parent
// ends (PR_SET_PDEATHSIG) and ends at once when the launcher is already gone. The system sends
// that signal when the *thread* that forked ends, so every fork happens on one starter thread
// that lives as long as the launcher.
//
// A family child (the server) leads a process group of its own, so that a stop reaches every
// process it starts. The death signal reaches only the child itself: beside it runs a watcher,
// a shell of ours in a group of its own that ignores the end signals and holds the read end of
// a pipe whose write end only the launcher holds. When the launcher ends in any way, even
// killed outright, the pipe reads end of file and the watcher kills the child's whole group. A
// line on the pipe dismisses it instead, once the group is gone.

#include <sys/types.h>

#include <string>
#include <vector>

#include "base/result.h"
#include "platform/file.h"
#include "platform/io_error.h"

namespace qv::platform {

struct PreparedStart {
  std::string executable;            // the file to run, as found by the program search
  std::vector<std::string> argv;     // the program name first
  std::vector<std::string> envp;     // "NAME=value", the whole environment
  std::string working_dir;           // empty: the launcher's own
  int out_fd = -1;                   // -1: the null device
  int err_fd = -1;                   // -1: the null device
  int in_fd = -1;                    // -1: the null device
  bool own_process_group = false;    // leads a new process group (its id is the child's)
  bool dies_with_launcher = true;    // SIGKILL when the launcher ends
  bool ignores_end_signals = false;  // SIGTERM, SIGINT, SIGHUP and SIGQUIT ignored
};

// A family child and its watcher, both started and both the launcher's to reap.
struct StartedFamily {
  pid_t leader = 0;  // the child; its id is the group's
  pid_t watcher = 0;
  FileHandle dismiss;  // the pipe's write end (close-on-exec)
};

// Starts the child on the starter thread and returns its id once it runs the program. A child
// that cannot run it (no such file, no permission, no folder) is reaped here and its error
// returned.
Result<pid_t, IoError> start_bound_child(const PreparedStart& start);

// Starts `start` as the leader of a process group of its own and its watcher. When the watcher
// cannot start, the child's group is killed and reaped and the error returned.
Result<StartedFamily, IoError> start_family(const PreparedStart& start);

// Lets the watcher go without killing anything, and reaps it. For use once the group is gone.
void dismiss_watcher(StartedFamily& family);

}  // namespace qv::platform
