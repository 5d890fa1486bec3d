#include "launcher/startup_launch.h"

#include <atomic>
#include <utility>

#include "platform/thread.h"

namespace qv::launcher {

namespace {

std::atomic<StartupBody> g_body{&server::start_server_and_load_ui};
std::atomic<bool> g_running{false};
std::atomic<bool> g_error_page_posted{false};
// Written and read on the event-loop thread only.
std::optional<server::StartupArgs> g_last_args;

// Marks the thread as ended however its body leaves, a failure included.
struct RunningMark {
  RunningMark() = default;
  RunningMark(const RunningMark&) = delete;
  RunningMark& operator=(const RunningMark&) = delete;
  ~RunningMark() { g_running.store(false); }
};

}  // namespace

void install_startup_body(StartupBody body) {
  g_body.store(body);
}

Result<void> spawn_startup_thread(server::StartupArgs args, std::optional<ServerStop> stop_first) {
  g_last_args = args;
  // Set before the thread exists, so a page load handled right after the spawn sees it running.
  g_running.store(true);
  g_error_page_posted.store(false);
  auto thread = platform::spawn_thread(
      [body = g_body.load(), args = std::move(args), stop = std::move(stop_first)]() mutable {
        RunningMark mark;
        if (stop) stop->run();
        const auto outcome = body(std::move(args));
        g_error_page_posted.store(outcome == server::StartupOutcome::ErrorPagePosted);
      });
  if (!thread) {
    g_running.store(false);
    return Unexpected{std::move(thread).error()};
  }
  thread.value().detach();
  return {};
}

bool startup_thread_running() {
  return g_running.load();
}

bool error_page_posted() {
  return g_error_page_posted.load();
}

std::optional<server::StartupArgs> last_startup_args() {
  return g_last_args;
}

void forget_startup_threads() {
  g_last_args.reset();
  g_error_page_posted.store(false);
  g_running.store(false);
}

}  // namespace qv::launcher
