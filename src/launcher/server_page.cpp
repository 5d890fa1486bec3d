#include "launcher/server_page.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "config/window_settings.h"
#include "launcher/startup_launch.h"
#include "platform/exit_status_text.h"
#include "platform/paths.h"
#include "server/error_page.h"
#include "server/quitting.h"
#include "server/readiness.h"
#include "server/server_logs.h"
#include "server/server_port.h"
#include "server/server_process.h"
#include "shell/common/url.h"

namespace qv::launcher {

namespace {

// A load fails when the server's socket has closed, a moment before the system reports the
// child's end: the failure waits this long for it.
constexpr std::chrono::milliseconds kEndPatience{500};

struct FirstLoadWatch {
  std::mutex mutex;
  std::condition_variable changed;
  std::uint64_t number = 0;  // of the newest watch
  bool awaiting = false;     // the newest watch's load has neither committed nor been given up
  std::chrono::milliseconds limit{server::kServerReadyTimeout};
};

// Shared with a waiting start-up thread, which may still wait while the process ends: the
// static's destruction must not destroy a condition variable that has a waiter.
const std::shared_ptr<FirstLoadWatch>& first_load_shared() {
  static const auto watch = std::make_shared<FirstLoadWatch>();
  return watch;
}

FirstLoadWatch& first_load() {
  return *first_load_shared();
}

// The error page that waits for the start page to be loaded anew; shared with the start-up
// thread, which arranges the "didn't respond" page.
struct WaitingPage {
  std::mutex mutex;
  std::optional<std::string> script;
  // The start page's document has committed since: a load of it that ends without a commit
  // (replaced by another) ends with the old document, where the page would be lost.
  bool start_page_committed = false;
};

WaitingPage& waiting_page() {
  static WaitingPage page;
  return page;
}

// Ends the newest watch if it still awaits its load; true when this call ended it.
bool give_up_first_load(std::optional<std::uint64_t> only_watch = std::nullopt) {
  auto& w = first_load();
  std::lock_guard lock(w.mutex);
  if (!w.awaiting || (only_watch && *only_watch != w.number)) return false;
  w.awaiting = false;
  w.changed.notify_all();
  return true;
}

bool is_server_address(std::string_view url) {
  const auto parsed = shell::parse_url(url);
  return parsed && parsed->scheme == "http" && parsed->host == "127.0.0.1" &&
         parsed->port == server::SERVER_PORT;
}

// The start page comes back and the error page is written into it once it has loaded (see
// write_waiting_error_page). An error page already on its way is left to come.
void show_in_start_page(const shell::WebviewWindow& window, const server::LaunchError& error,
                        const std::filesystem::path& log_dir, const std::string& app_version) {
  // During "Quit" the server's end makes loads fail; the window is hidden and stays so.
  if (server::QUITTING.load()) return;
  {
    auto& page = waiting_page();
    std::lock_guard lock(page.mutex);
    if (page.script) return;
    page.script = server::error_page_script(error, log_dir, app_version);
    page.start_page_committed = false;
  }
  (void)shell::load_own_page(window, config::kStartPagePath);
}

// The exit status of the server child in SERVER_PROCESS once it has ended; nothing while it
// runs, and when there is none.
std::optional<platform::ExitStatus> ended_server_status() {
  std::optional<platform::ChildProcess> child;
  {
    auto slot = server::SERVER_PROCESS.lock();
    if (slot.poisoned() || !slot->has_value()) return std::nullopt;
    // A second handle on the same child: the slot keeps its own.
    child.emplace((**slot).state());
  }
  return child->wait_for(kEndPatience);
}

void server_page_failed(const shell::WebviewWindow& window) {
  // A start-up under way is replacing the server: its own outcome is what the window gets.
  if (startup_thread_running()) return;
  const auto args = last_startup_args();
  if (!args) return;
  const auto status = ended_server_status();
  if (!status) return;  // a server that runs is left to answer; the engine shows its error
  give_up_first_load();
  server::ServerStopped stopped{
      platform::exit_status_text(*status),
      server::stderr_excerpt(platform::join_name(args->log_dir, server::kStderrLogName)), false};
  show_in_start_page(window, stopped, args->log_dir, args->app_version);
}

// A new watch, awaiting its load or not: a waiting error page is dropped, and a start-up thread
// that still waits on an older watch stops waiting. Returns the new watch's number.
std::uint64_t renew_watch(bool awaiting) {
  {
    auto& page = waiting_page();
    std::lock_guard lock(page.mutex);
    page.script.reset();
  }
  auto& w = first_load();
  std::lock_guard lock(w.mutex);
  ++w.number;
  w.awaiting = awaiting;
  w.changed.notify_all();
  return w.number;
}

}  // namespace

std::uint64_t arm_first_load_watch() {
  return renew_watch(true);
}

void watch_first_load(std::uint64_t watch, const shell::AppHandle& app,
                      const std::filesystem::path& log_dir, const std::string& app_version) {
  const std::shared_ptr<FirstLoadWatch> shared = first_load_shared();
  FirstLoadWatch& w = *shared;
  {
    std::unique_lock lock(w.mutex);
    const bool ended =
        w.changed.wait_for(lock, w.limit, [&] { return w.number != watch || !w.awaiting; });
    if (ended) return;
    w.awaiting = false;
  }
  const auto window = shell::get_webview_window(app, config::kMainWindowLabel);
  if (!window) return;
  show_in_start_page(*window, server::NotResponding{}, log_dir, app_version);
}

void end_first_load_watch(std::uint64_t watch) {
  (void)give_up_first_load(watch);
}

void handle_server_page_load(const shell::WebviewWindow& window,
                             const shell::PageLoadEvent& event) {
  if (window.label() != config::kMainWindowLabel) return;
  if (event.own_origin && event.stage == shell::PageLoadEvent::Stage::Committed) {
    auto& page = waiting_page();
    std::lock_guard lock(page.mutex);
    if (page.script) page.start_page_committed = true;
    return;
  }
  if (!is_server_address(event.url)) return;
  switch (event.stage) {
    case shell::PageLoadEvent::Stage::Committed:
      // The engine's page about a failed load is not the server's.
      if (!event.engine_error_page) give_up_first_load();
      return;
    case shell::PageLoadEvent::Stage::Failed:
      server_page_failed(window);
      return;
    case shell::PageLoadEvent::Stage::Finished:
      return;
  }
}

bool write_waiting_error_page(const shell::WebviewWindow& window) {
  std::optional<std::string> script;
  {
    auto& page = waiting_page();
    std::lock_guard lock(page.mutex);
    if (!page.start_page_committed) return false;
    script = std::exchange(page.script, std::nullopt);
    page.start_page_committed = false;
  }
  if (!script) return false;
  (void)shell::write_page(window, std::move(*script));
  note_error_page_posted();
  return true;
}

void set_first_load_limit(std::chrono::milliseconds limit) {
  auto& w = first_load();
  std::lock_guard lock(w.mutex);
  w.limit = limit;
}

void forget_server_page() {
  (void)renew_watch(false);
  auto& w = first_load();
  std::lock_guard lock(w.mutex);
  w.limit = server::kServerReadyTimeout;
}

}  // namespace qv::launcher
