#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string_view>

#include "platform/child_start_posix.h"
#include "platform/fd_util_posix.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/thread.h"

extern char** environ;  // NOLINT: the process environment, POSIX

namespace qv::platform {

// Shared by the ChildProcess and the child's waiter thread. The child leads a process group of
// its own (its id is the group's), and the launcher, a child subreaper, gets every orphan of
// that family. The waiter reaps the family's members only while holding `mutex`, and signals go
// to the group only while holding it and seeing `group_gone` false: a group with an unreaped
// member keeps its id, so a signal cannot reach a group that took the id over.
struct ChildProcess::State {
  pid_t pid = 0;
  std::mutex mutex;
  std::condition_variable ended;
  bool reaped = false;      // the child itself
  bool group_gone = false;  // the child and every member of its group
  ExitStatus status;
  StartedFamily family;
};

namespace {

constexpr std::size_t kWaiterStackSize = 256 * 1024;
constexpr std::string_view kDefaultSearchPath = "/bin:/usr/bin";

ExitStatus decode_wait_status(int raw) {
  ExitStatus status;
  if (WIFEXITED(raw)) status.code = WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) status.signal = WTERMSIG(raw);
  return status;
}

bool is_executable_file(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

Result<PreparedStart, IoError> prepare_start(const std::filesystem::path& program,
                                             const std::vector<std::filesystem::path>& args,
                                             const std::filesystem::path& working_dir,
                                             const std::vector<EnvVar>& added_env, int out_fd,
                                             int err_fd) {
  auto resolved = resolve_program(program);
  if (!resolved) return Unexpected{resolved.error()};

  std::vector<std::string> inherited;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    inherited.emplace_back(*entry);
  }
  PreparedStart start;
  start.executable = resolved.value().native();
  start.envp = merge_environment(inherited, added_env, EnvNameCase::Sensitive);
  start.argv.reserve(args.size() + 1);
  start.argv.push_back(program.native());
  for (const auto& a : args) start.argv.push_back(a.native());
  start.working_dir = working_dir.native();
  start.out_fd = out_fd;
  start.err_fd = err_fd;
  return start;
}

// Reaps the child and the orphans of its group as they end, until none of the group is left.
void reap_family(const std::shared_ptr<ChildProcess::State>& state) {
  const auto group = static_cast<id_t>(state->pid);
  std::unique_lock lock(state->mutex, std::defer_lock);
  for (;;) {
    siginfo_t info{};
    // WNOWAIT: learn of the end but leave the zombie, so that the ids stay taken until the lock.
    if (::waitid(P_PGID, group, &info, WEXITED | WNOWAIT) != 0) {
      if (errno == EINTR) continue;
      lock.lock();
      break;  // ECHILD: no member is left
    }
    lock.lock();
    int raw = 0;
    pid_t got = 0;
    do {
      got = ::waitpid(info.si_pid, &raw, 0);
    } while (got < 0 && errno == EINTR);
    if (got == state->pid) {
      state->status = decode_wait_status(raw);
      state->reaped = true;
    }
    // Whether any member is left is asked under the lock, so that no signal is sent to the
    // group's id once it may be free.
    siginfo_t left{};
    if (::waitid(P_PGID, group, &left, WEXITED | WNOHANG | WNOWAIT) != 0 && errno == ECHILD) break;
    state->ended.notify_all();
    lock.unlock();
  }
  // Reaped by someone else, the child is no longer ours either way.
  state->reaped = true;
  state->group_gone = true;
  // Before a stop hears of the end: a launcher that exits right after must not leave the watcher
  // to kill a group id that may since have been given again.
  dismiss_watcher(state->family);
  state->ended.notify_all();
}

void kill_and_reap_now(StartedFamily& family) {
  ::kill(-family.leader, SIGKILL);
  int raw = 0;
  while (::waitpid(family.leader, &raw, 0) < 0 && errno == EINTR) {
  }
  dismiss_watcher(family);
}

// Orphans of the children's families come back to the launcher rather than to the system's
// reaper, so that their end is seen and they are reaped with the family.
void become_child_subreaper() {
  static const bool done = ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
  (void)done;
}

}  // namespace

Result<std::filesystem::path, IoError> resolve_program(const std::filesystem::path& program) {
  const std::string& text = program.native();
  if (text.empty()) return Unexpected{IoError::own("program not found")};
  if (text.find('/') != std::string::npos) {
    if (program.is_absolute()) return program;
    std::error_code ec;
    auto absolute = std::filesystem::absolute(program, ec);
    if (ec) return Unexpected{IoError::from_os(ec.value())};
    return absolute;
  }
  if (auto exe = current_exe_path()) {
    const auto candidate = exe.value().parent_path() / program;
    if (is_executable_file(candidate)) return candidate;
  }
  const char* path_env = std::getenv("PATH");
  const std::string_view search = path_env != nullptr ? path_env : kDefaultSearchPath;
  std::size_t start = 0;
  while (start <= search.size()) {
    std::size_t end = search.find(':', start);
    if (end == std::string_view::npos) end = search.size();
    const std::string_view dir = search.substr(start, end - start);
    // An empty entry would mean the current folder: never searched, so a file dropped there
    // cannot stand in for a system program.
    if (!dir.empty()) {
      const auto candidate = std::filesystem::path(std::string(dir)) / program;
      if (is_executable_file(candidate)) return candidate;
    }
    start = end + 1;
  }
  return Unexpected{IoError::own("program not found")};
}

ChildProcess::~ChildProcess() = default;

std::int64_t ChildProcess::id() const {
  return state_ ? state_->pid : 0;
}

std::optional<ExitStatus> ChildProcess::try_wait() const {
  if (!state_) return std::nullopt;
  std::lock_guard lock(state_->mutex);
  if (!state_->reaped) return std::nullopt;
  return state_->status;
}

std::optional<ExitStatus> ChildProcess::wait_for(std::chrono::milliseconds timeout) const {
  if (!state_) return std::nullopt;
  std::unique_lock lock(state_->mutex);
  if (!state_->ended.wait_for(lock, timeout, [&] { return state_->reaped; })) return std::nullopt;
  return state_->status;
}

Result<ChildProcess, IoError> spawn_process(const SpawnRequest& request) {
  const int out_fd = request.out.file ? static_cast<int>(request.out.file->native()) : -1;
  const int err_fd = request.err.file ? static_cast<int>(request.err.file->native()) : -1;
  auto start = prepare_start(request.program, request.args, request.working_dir, request.added_env,
                             out_fd, err_fd);
  if (!start) return Unexpected{start.error()};
  become_child_subreaper();
  auto family = start_family(start.value());
  if (!family) return Unexpected{family.error()};

  auto state = std::make_shared<ChildProcess::State>();
  state->pid = family.value().leader;
  state->family = std::move(family).value();
  auto waiter = start_thread(ThreadOptions{"child-reaper", kWaiterStackSize},
                             [state] { reap_family(state); });
  if (!waiter) {
    // Without a waiter the family would stay zombies: undo the start instead.
    kill_and_reap_now(state->family);
    return Unexpected{IoError::own(waiter.error().message)};
  }
  waiter.value().detach();
  return ChildProcess(std::move(state));
}

Result<void, IoError> kill_process(ChildProcess& child) {
  const auto& state = child.state();
  if (!state) return Unexpected{IoError::own("no process")};
  std::lock_guard lock(state->mutex);
  if (state->group_gone) return Unexpected{IoError::own("the process has already ended")};
  if (::kill(-state->pid, SIGKILL) != 0) return Unexpected{IoError::last_os_error()};
  return {};
}

Result<ExitStatus, IoError> stop_process(ChildProcess& child, std::chrono::milliseconds grace) {
  const auto& state = child.state();
  if (!state) return Unexpected{IoError::own("no process")};
  std::unique_lock lock(state->mutex);
  const auto gone = [&] { return state->group_gone; };
  if (gone()) return state->status;
  // The whole group, signalled only while the lock is held and a member unreaped: the id is
  // still ours. The waits give the lock to the waiter thread and take it back.
  if (::kill(-state->pid, SIGTERM) != 0) return Unexpected{IoError::last_os_error()};
  if (state->ended.wait_for(lock, grace, gone)) return state->status;
  if (::kill(-state->pid, SIGKILL) != 0) return Unexpected{IoError::last_os_error()};
  if (state->ended.wait_for(lock, grace, gone) || state->reaped) return state->status;
  return Unexpected{IoError::own("the process did not end")};
}

namespace {

struct Pipe {
  FileHandle read;
  FileHandle write;
};

Result<Pipe, IoError> make_pipe() {
  int fds[2] = {-1, -1};
  if (::pipe2(fds, O_CLOEXEC) != 0) return Unexpected{IoError::last_os_error()};
  auto read_fd = move_above_standard_streams(fds[0]);
  if (!read_fd) {
    ::close(fds[1]);
    return Unexpected{read_fd.error()};
  }
  FileHandle read_end(read_fd.value());
  auto write_fd = move_above_standard_streams(fds[1]);
  if (!write_fd) return Unexpected{write_fd.error()};
  return Pipe{std::move(read_end), FileHandle(write_fd.value())};
}

// Reads both pipes to their end, side by side, so that a child filling one of them cannot
// block while the other is being read.
Result<void, IoError> drain(FileHandle& out_pipe, std::string& out, FileHandle& err_pipe,
                            std::string& err) {
  std::array<char, 8192> buffer{};
  FileHandle* pipes[2] = {&out_pipe, &err_pipe};
  std::string* sinks[2] = {&out, &err};
  while (out_pipe.is_open() || err_pipe.is_open()) {
    pollfd fds[2];
    nfds_t count = 0;
    int which[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
      if (!pipes[k]->is_open()) continue;
      fds[count] = pollfd{static_cast<int>(pipes[k]->native()), POLLIN, 0};
      which[count] = k;
      ++count;
    }
    if (::poll(fds, count, -1) < 0) {
      if (errno == EINTR) continue;
      return Unexpected{IoError::last_os_error()};
    }
    for (nfds_t i = 0; i < count; ++i) {
      if (fds[i].revents == 0) continue;
      FileHandle& pipe = *pipes[which[i]];
      const ssize_t n = ::read(static_cast<int>(pipe.native()), buffer.data(), buffer.size());
      if (n > 0) {
        sinks[which[i]]->append(buffer.data(), static_cast<std::size_t>(n));
      } else if (n == 0) {
        pipe.close();
      } else if (errno != EINTR && errno != EAGAIN) {
        return Unexpected{IoError::last_os_error()};
      }
    }
  }
  return {};
}

}  // namespace

Result<CapturedOutput, IoError> run_and_capture(const std::filesystem::path& program,
                                                const std::vector<std::filesystem::path>& args) {
  auto out_pipe = make_pipe();
  if (!out_pipe) return Unexpected{out_pipe.error()};
  auto err_pipe = make_pipe();
  if (!err_pipe) return Unexpected{err_pipe.error()};
  auto start = prepare_start(program, args, {}, {}, static_cast<int>(out_pipe->write.native()),
                             static_cast<int>(err_pipe->write.native()));
  auto pid =
      start ? start_bound_child(start.value()) : Result<pid_t, IoError>(Unexpected{start.error()});
  out_pipe->write.close();
  err_pipe->write.close();
  if (!pid) return Unexpected{pid.error()};

  CapturedOutput captured;
  auto drained = drain(out_pipe->read, captured.out, err_pipe->read, captured.err);
  // On a read failure the child may still be writing: closing our ends lets it end.
  out_pipe->read.close();
  err_pipe->read.close();
  int raw = 0;
  pid_t got = 0;
  do {
    got = ::waitpid(pid.value(), &raw, 0);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return Unexpected{IoError::last_os_error()};
  if (!drained) return Unexpected{drained.error()};
  captured.status = decode_wait_status(raw);
  return captured;
}

}  // namespace qv::platform
