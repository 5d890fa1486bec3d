#include "launcher/startup_launch.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>

#include "launcher/server_page.h"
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
  const std::uint64_t watch = arm_first_load_watch();
  auto thread = platform::spawn_thread([body = g_body.load(), args = std::move(args),
                                        stop = std::move(stop_first), watch]() mutable {
    const shell::AppHandle app = args.app;
    const std::filesystem::path log_dir = args.log_dir;
    const std::string app_version = args.app_version;
    server::StartupOutcome outcome = server::StartupOutcome::NoWindow;
    {
      RunningMark mark;
      if (stop) stop->run();
      outcome = body(std::move(args));
      if (outcome == server::StartupOutcome::ErrorPagePosted) note_error_page_posted();
    }
    // The server's page may still never come: its first load is watched on this thread, which
    // counts as ended meanwhile, so that the window's other loads are handled as usual.
    if (outcome == server::StartupOutcome::ServerPagePosted) {
      watch_first_load(watch, app, log_dir, app_version);
    } else {
      end_first_load_watch(watch);
    }
  });
  if (!thread) {
    g_running.store(false);
    end_first_load_watch(watch);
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

void note_error_page_posted() {
  g_error_page_posted.store(true);
}

std::optional<server::StartupArgs> last_startup_args() {
  return g_last_args;
}

void forget_startup_threads() {
  forget_server_page();
  g_last_args.reset();
  g_error_page_posted.store(false);
  g_running.store(false);
}

}  // namespace qv::launcher
