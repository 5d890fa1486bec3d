#pragma once
// Child processes: started from a program and its arguments directly (never through a shell),
// with standard input from the null device. Only the three standard streams reach a child.
//
// A bare program name (no folder part) is looked for in the launcher's own folder, then in the
// folders on PATH (on Windows with ".exe" appended, also in the system folders); a name found
// nowhere fails with "program not found". A program path with a folder part is used as given;
// a relative one is taken against the launcher's current folder, not the child's.
//
// A child started by spawn_process is the head of a family: every process it starts, and theirs,
// is stopped with it. On Linux it leads a process group of its own, the launcher is a child
// subreaper, so the family's orphans come back to it, and a waiter for each such child reaps the
// child and its group's orphans as they end; no other process is ever waited for. On Windows the
// family runs in a job object of its own.
//
// A family never outlives the launcher, even one that is killed or crashes: on Linux the system
// sends the child SIGKILL when the launcher ends, and a watcher beside it kills its group; on
// Windows the system ends the job with the launcher's last handle on it.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/environment.h"
#include "platform/file.h"
#include "platform/io_error.h"

namespace qv::platform {

struct ExitStatus {
  std::optional<int> code;  // the exit code, when the process ended by itself
  int signal = 0;           // POSIX: the signal that ended it, else 0
  friend bool operator==(const ExitStatus&, const ExitStatus&) = default;
};

// Where a standard output stream of a child goes. The file is lent for the start only: the
// child gets a handle of its own.
struct OutputTarget {
  const FileHandle* file = nullptr;  // nullptr: the null device
  static OutputTarget null_device() { return {}; }
  static OutputTarget to_file(const FileHandle& f) { return OutputTarget{&f}; }
};

struct SpawnRequest {
  std::filesystem::path program;
  std::vector<std::filesystem::path> args;  // without the program name
  std::filesystem::path working_dir;        // empty: the launcher's own
  std::vector<EnvVar> added_env;            // replace inherited variables of the same name
  OutputTarget out;
  OutputTarget err;
};

// A started child process. Releasing it closes the launcher's handles and leaves the process
// running; the background waiter still reaps it when it ends.
class ChildProcess {
 public:
  struct State;  // per platform
  explicit ChildProcess(std::shared_ptr<State> state) : state_(std::move(state)) {}
  ChildProcess(ChildProcess&&) noexcept = default;
  ChildProcess& operator=(ChildProcess&&) noexcept = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  std::int64_t id() const;
  // The exit status once the process has ended; nothing while it runs.
  std::optional<ExitStatus> try_wait() const;
  // Waits at most `timeout` for the end of the process.
  std::optional<ExitStatus> wait_for(std::chrono::milliseconds timeout) const;

  const std::shared_ptr<State>& state() const { return state_; }

 private:
  std::shared_ptr<State> state_;
};

Result<ChildProcess, IoError> spawn_process(const SpawnRequest& request);

// Forced end of the family: SIGKILL to the group on POSIX, the job ended with exit code 1 on
// Windows. Does not wait. A family that has already ended and been reaped gives an error, never
// a signal to processes that may since have taken its ids.
Result<void, IoError> kill_process(ChildProcess& child);

// Ends the family and waits for its end. POSIX: SIGTERM to the group, up to `grace` for all of
// it to end by itself, then SIGKILL to the group and up to `grace` again. Windows: the job ended
// at once (a console child without a window has no polite way to be asked), then the wait for
// the child. Gives the child's exit status, also when it had already ended; a child that
// outlives even SIGKILL by `grace` (stuck in the kernel) gives an error.
Result<ExitStatus, IoError> stop_process(ChildProcess& child, std::chrono::milliseconds grace);

struct CapturedOutput {
  ExitStatus status;
  std::string out;  // standard output, as bytes
  std::string err;  // standard error, as bytes
};

// Runs the program with standard input from the null device and both output streams captured,
// and returns once it has ended (no time limit).
Result<CapturedOutput, IoError> run_and_capture(const std::filesystem::path& program,
                                                const std::vector<std::filesystem::path>& args);

// The program that a request for `program` would start: a bare name looked up as described
// above, any other path as given. Exposed for tests.
Result<std::filesystem::path, IoError> resolve_program(const std::filesystem::path& program);

}  // namespace qv::platform
