#include "platform/child_start_posix.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/thread.h"

namespace qv::platform {
namespace {

constexpr std::size_t kStarterStackSize = 256 * 1024;
constexpr int kChildSetupFailed = 127;
#ifndef CLOSE_RANGE_CLOEXEC
constexpr unsigned kCloseRangeCloexec = 1U << 2;
#else
constexpr unsigned kCloseRangeCloexec = CLOSE_RANGE_CLOEXEC;
#endif

// Signals whose disposition a child must not inherit from the launcher (ignored ones survive
// exec otherwise, SIGPIPE above all; caught ones would run the launcher's handler until exec).
constexpr std::array kDefaultedSignals = {SIGPIPE, SIGCHLD, SIGHUP,  SIGINT,  SIGQUIT,
                                          SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGTSTP,
                                          SIGTTIN, SIGTTOU, SIGXFSZ, SIGXCPU};

// Signals that end a process by default and that the watcher must outlive: a terminal's Ctrl+C
// or hang-up, a stop of the launcher's group. Only SIGKILL ends it.
constexpr std::array kWatcherIgnoredSignals = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

// The watcher's body, with the group's id as $1. A line read means "dismissed"; end of file
// means the launcher is gone.
constexpr const char* kWatcherScript = "read -r _ || kill -s KILL -- \"-$1\"";

// The C views of a PreparedStart, made before the fork.
struct ChildPlan {
  const PreparedStart* start = nullptr;
  std::vector<char*> argv;
  std::vector<char*> envp;
  pid_t launcher = 0;
  int highest_fd = 0;  // for the fallback when close_range is missing
};

[[noreturn]] void fail_in_child(int report_fd) {
  const int error = errno;
  // Nothing can be done about a failed report: the parent then sees an exit without exec.
  (void)!::write(report_fd, &error, sizeof error);
  ::_exit(kChildSetupFailed);
}

// A descriptor of 3 or above for the same file, so that placing one stream cannot overwrite the
// source of another.
int above_standard_streams(int fd, int report_fd) {
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (moved < 0) fail_in_child(report_fd);
  return moved;
}

int null_device(int flags, int report_fd) {
  const int fd = ::open("/dev/null", flags | O_CLOEXEC);
  if (fd < 0) fail_in_child(report_fd);
  return above_standard_streams(fd, report_fd);
}

// Between fork and exec: async-signal-safe calls only.
[[noreturn]] void run_child(const ChildPlan& plan, int report_fd) {
  const PreparedStart& start = *plan.start;
  if (start.dies_with_launcher) {
    // SIGKILL when the starter thread ends, which it does only with the launcher. The launcher
    // may have ended before the request took effect: then the child is already an orphan.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail_in_child(report_fd);
    if (::getppid() != plan.launcher) ::_exit(kChildSetupFailed);
  }
  // Before the exec, so that the group stands once the start has returned.
  if (start.own_process_group && ::setpgid(0, 0) != 0) fail_in_child(report_fd);

  struct sigaction by_default {};
  by_default.sa_handler = SIG_DFL;
  sigemptyset(&by_default.sa_mask);
  for (const int sig : kDefaultedSignals) ::sigaction(sig, &by_default, nullptr);
  if (start.ignores_end_signals) {
    struct sigaction ignored {};
    ignored.sa_handler = SIG_IGN;
    sigemptyset(&ignored.sa_mask);
    for (const int sig : kWatcherIgnoredSignals) ::sigaction(sig, &ignored, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);

  const int in = start.in_fd >= 0 ? above_standard_streams(start.in_fd, report_fd)
                                  : null_device(O_RDONLY, report_fd);
  const int out = start.out_fd >= 0 ? above_standard_streams(start.out_fd, report_fd)
                                    : null_device(O_WRONLY, report_fd);
  const int err = start.err_fd >= 0 ? above_standard_streams(start.err_fd, report_fd)
                                    : null_device(O_WRONLY, report_fd);
  if (::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) fail_in_child(report_fd);
  if (!start.working_dir.empty() && ::chdir(start.working_dir.c_str()) != 0) {
    fail_in_child(report_fd);
  }
  // Descriptors of other threads or libraries may lack close-on-exec: mark them all, the report
  // pipe included, which so closes with a successful exec.
  if (::syscall(SYS_close_range, 3U, ~0U, kCloseRangeCloexec) != 0) {
    for (int fd = 3; fd <= plan.highest_fd; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  ::execve(start.executable.c_str(), plan.argv.data(), plan.envp.data());
  fail_in_child(report_fd);
}

int highest_descriptor() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 65535;
  // Only used where close_range is missing (kernels before 5.11); a huge limit is capped there.
  constexpr rlim_t kCap = 1 << 20;
  return static_cast<int>((limit.rlim_cur < kCap ? limit.rlim_cur : kCap) - 1);
}

Result<pid_t, IoError> fork_and_exec(const PreparedStart& start) {
  ChildPlan plan;
  plan.start = &start;
  for (const std::string& a : start.argv) plan.argv.push_back(const_cast<char*>(a.c_str()));
  plan.argv.push_back(nullptr);
  for (const std::string& e : start.envp) plan.envp.push_back(const_cast<char*>(e.c_str()));
  plan.envp.push_back(nullptr);
  plan.launcher = ::getpid();
  plan.highest_fd = highest_descriptor();

  int report[2] = {-1, -1};
  if (::pipe2(report, O_CLOEXEC) != 0) return Unexpected{IoError::last_os_error()};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(report[0]);
    run_child(plan, report[1]);
  }
  const int fork_error = errno;
  ::close(report[1]);
  if (pid < 0) {
    ::close(report[0]);
    return Unexpected{IoError::from_os(fork_error)};
  }
  int child_error = 0;
  ssize_t got = 0;
  do {
    got = ::read(report[0], &child_error, sizeof child_error);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  if (got == 0) return pid;  // the report pipe closed with the exec
  int raw = 0;
  while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
  }
  if (got != static_cast<ssize_t>(sizeof child_error))
    return Unexpected{IoError::own("the child ended before it could start the program")};
  return Unexpected{IoError::from_os(child_error)};
}

// The one thread that forks. Its queue is shared with the thread's body, so it outlives the
// static that names it at exit.
class Starter {
 public:
  static Result<std::shared_ptr<Starter>> instance() {
    static Result<std::shared_ptr<Starter>> made = make();
    return made;
  }

  // Runs `work` on the starter thread and waits for it.
  void run(const std::function<void()>& work) {
    Job job{&work, false};
    std::unique_lock lock(mutex_);
    queue_.push_back(&job);
    wake_.notify_all();
    done_.wait(lock, [&] { return job.done; });
  }

 private:
  struct Job {
    const std::function<void()>* work;
    bool done;
  };

  static Result<std::shared_ptr<Starter>> make() {
    auto starter = std::make_shared<Starter>();
    auto thread = start_thread(ThreadOptions{"child-starter", kStarterStackSize},
                               [starter] { starter->serve(); });
    if (!thread) return Unexpected{thread.error()};
    thread.value().detach();
    return starter;
  }

  [[noreturn]] void serve() {
    // Signals are for the launcher's other threads; a child starts with all of them blocked
    // until it has put their dispositions back to the defaults.
    sigset_t all;
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, nullptr);
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return !queue_.empty(); });
      Job* job = queue_.front();
      queue_.pop_front();
      lock.unlock();
      (*job->work)();
      lock.lock();
      job->done = true;
      done_.notify_all();
    }
  }

 public:
  Starter() = default;

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::deque<Job*> queue_;
};

void kill_group_and_reap(pid_t leader) {
  ::kill(-leader, SIGKILL);
  int raw = 0;
  while (::waitpid(leader, &raw, 0) < 0 && errno == EINTR) {
  }
}

Result<StartedFamily, IoError> fork_family(const PreparedStart& start) {
  PreparedStart leading = start;
  leading.own_process_group = true;
  auto leader = fork_and_exec(leading);
  if (!leader) return Unexpected{leader.error()};

  int pipe_fds[2] = {-1, -1};
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    const IoError error = IoError::last_os_error();
    kill_group_and_reap(leader.value());
    return Unexpected{error};
  }
  FileHandle dismiss(pipe_fds[1]);
  PreparedStart watching;
  watching.executable = "/bin/sh";
  watching.argv = {"sh", "-c", kWatcherScript, "sh", std::to_string(leader.value())};
  watching.envp = start.envp;  // the launcher's, as the child's: a shell needs none of it
  watching.working_dir = "/";  // keeps no folder of the user's busy
  watching.in_fd = pipe_fds[0];
  // Its own group: a stop of the leader's group, or a terminal's signal to the launcher's, does
  // not reach it; and no death signal, which would end it before it could act.
  watching.own_process_group = true;
  watching.dies_with_launcher = false;
  watching.ignores_end_signals = true;
  auto watcher = fork_and_exec(watching);
  ::close(pipe_fds[0]);
  if (!watcher) {
    kill_group_and_reap(leader.value());
    return Unexpected{watcher.error()};
  }
  return StartedFamily{leader.value(), watcher.value(), std::move(dismiss)};
}

}  // namespace

Result<pid_t, IoError> start_bound_child(const PreparedStart& start) {
  auto starter = Starter::instance();
  if (!starter)
    return Unexpected{
        IoError::own("cannot start the child starter thread: " + starter.error().message)};
  std::optional<Result<pid_t, IoError>> result;
  starter.value()->run([&] { result = fork_and_exec(start); });
  return std::move(*result);
}

Result<StartedFamily, IoError> start_family(const PreparedStart& start) {
  auto starter = Starter::instance();
  if (!starter)
    return Unexpected{
        IoError::own("cannot start the child starter thread: " + starter.error().message)};
  std::optional<Result<StartedFamily, IoError>> result;
  starter.value()->run([&] { result = fork_family(start); });
  return std::move(*result);
}

void dismiss_watcher(StartedFamily& family) {
  if (family.dismiss.is_open()) {
    const char line = '\n';
    // The write fails only when the watcher is already gone.
    ssize_t written = 0;
    do {
      written = ::write(static_cast<int>(family.dismiss.native()), &line, 1);
    } while (written < 0 && errno == EINTR);
    family.dismiss.close();
  }
  if (family.watcher > 0) {
    int raw = 0;
    while (::waitpid(family.watcher, &raw, 0) < 0 && errno == EINTR) {
    }
    family.watcher = 0;
  }
}

}  // namespace qv::platform
