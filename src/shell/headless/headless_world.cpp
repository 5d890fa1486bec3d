/*
 * Runs the headless event loop and keeps the windows, trays and journal that HeadlessBackend
 * edits, all behind one mutex. Any change increments generation_ and notifies one condition
 * variable, which wakes both run() waiting for tasks and wait_until waiting for a change. Driving
 * calls post tasks. Each task edits records under the lock, then releases the lock before calling
 * into BackendEvents, so the core can call backend methods, which lock again, without deadlocking.
 * Readers return copies taken under the lock.
 */
#include <utility>

#include "shell/common/url.h"
#include "shell/headless/headless_backend.h"

namespace qv::shell::headless {

// ---- reading

std::optional<WindowRecord> HeadlessWorld::window(std::string_view label) const {
  std::lock_guard lock(mutex_);
  // The live window of that label, else the last destroyed one.
  const Window* found = nullptr;
  // A live window is returned at once. Otherwise the loop keeps the last destroyed window with
  // that label, so later destroyed windows win.
  for (const auto& w : windows_) {
    if (w.record.label != label) continue;
    if (!w.record.destroyed) return w.record;
    found = &w;
  }
  if (found == nullptr) return std::nullopt;
  return found->record;
}

std::vector<std::string> HeadlessWorld::live_windows() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> labels;
  for (const auto& w : windows_) {
    if (!w.record.destroyed) labels.push_back(w.record.label);
  }
  return labels;
}

std::vector<TrayRecord> HeadlessWorld::trays() const {
  std::lock_guard lock(mutex_);
  return trays_;
}

std::vector<std::string> HeadlessWorld::journal() const {
  std::lock_guard lock(mutex_);
  return journal_;
}

bool HeadlessWorld::loop_running() const {
  std::lock_guard lock(mutex_);
  return running_;
}

int HeadlessWorld::off_thread_calls() const {
  std::lock_guard lock(mutex_);
  return off_thread_calls_;
}

// The generation is read before the condition is evaluated, so a change made between the
// evaluation and the wait still ends the wait. The condition runs without the lock because it may
// call readers that take it.
bool HeadlessWorld::wait_until(const std::function<bool()>& condition,
                               std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    std::uint64_t seen;
    {
      std::lock_guard lock(mutex_);
      seen = generation_;
    }
    if (condition()) return true;
    std::unique_lock lock(mutex_);
    // Once the deadline passes with no change, the condition gets one last check.
    if (!changed_.wait_until(lock, deadline, [&] { return generation_ != seen; })) {
      lock.unlock();
      return condition();
    }
  }
}

void HeadlessWorld::changed_locked() const {
  ++generation_;
  changed_.notify_all();
}

// ---- the loop

void HeadlessWorld::post(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(task));
  changed_locked();
}

// quit_requested_ is cleared so the world can run again after a quit. The loop thread is recorded
// before on_loop_ready, so backend calls made from that callback pass the thread check.
int HeadlessWorld::run(BackendEvents& events) {
  {
    std::lock_guard lock(mutex_);
    running_ = true;
    quit_requested_ = false;
    loop_thread_ = std::this_thread::get_id();
    events_ = &events;
    journal_.emplace_back("loop_ready");
    changed_locked();
  }
  events.on_loop_ready();
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return quit_requested_ || !queue_.empty(); });
      // A quit wins over tasks still queued.
      if (quit_requested_) break;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    // The task runs without the lock, and the later notify lets waiters see what its events
    // changed in the core, even when no record changed.
    task();
    std::lock_guard lock(mutex_);
    changed_locked();
  }
  std::deque<std::function<void()>> dropped;
  int code;
  {
    std::lock_guard lock(mutex_);
    running_ = false;
    events_ = nullptr;
    loop_thread_ = {};
    code = quit_code_;
    // The dropped tasks are destroyed when run returns, after the lock is released.
    dropped.swap(queue_);  // tasks queued behind the quit never run, as in a native loop
    changed_locked();
  }
  return code;
}

// The first code wins: quit(0) then quit(1) returns 0, though both calls are journaled. A quit
// from off the loop thread is ignored.
void HeadlessWorld::quit(int code) {
  std::lock_guard lock(mutex_);
  if (!check_loop_thread_locked("quit")) return;
  journal_.push_back("quit " + std::to_string(code));
  if (!quit_requested_) {
    quit_requested_ = true;
    quit_code_ = code;
  }
  changed_locked();
}

bool HeadlessWorld::on_loop_thread() const {
  std::lock_guard lock(mutex_);
  return running_ && loop_thread_ == std::this_thread::get_id();
}

bool HeadlessWorld::check_loop_thread_locked(std::string_view call) const {
  // The check also fails when the loop is not running, even on the thread that will run it.
  if (running_ && loop_thread_ == std::this_thread::get_id()) return true;
  ++off_thread_calls_;
  journal_.push_back("off-thread " + std::string(call));
  changed_locked();
  return false;
}

// The first live window with the label is returned; destroyed windows are skipped.
HeadlessWorld::Window* HeadlessWorld::find_live_locked(std::string_view label) {
  for (auto& w : windows_) {
    if (!w.record.destroyed && w.record.label == label) return &w;
  }
  return nullptr;
}

const HeadlessWorld::Window* HeadlessWorld::find_live_locked(std::string_view label) const {
  for (const auto& w : windows_) {
    if (!w.record.destroyed && w.record.label == label) return &w;
  }
  return nullptr;
}

// ---- driving

void HeadlessWorld::request_close(std::string label) {
  post([this, label = std::move(label)] {
    {
      std::lock_guard lock(mutex_);
      journal_.push_back("user close_request " + label);
    }
    // A refusal from the core ends the close here, with the window untouched.
    if (!events_->on_close_requested(label)) return;
    bool still_there;
    {
      std::lock_guard lock(mutex_);
      Window* w = find_live_locked(label);
      still_there = w != nullptr;
      // The world destroys the window only if the core did not already destroy it while handling
      // the request, and only then is Destroyed reported.
      if (still_there) {
        w->record.visible = w->record.focused = false;
        w->record.destroyed = true;
        journal_.push_back("native destroy " + label);
      }
      changed_locked();
    }
    if (still_there) events_->on_window_event(label, WindowEvent{WindowEvent::Kind::Destroyed});
  });
}

void HeadlessWorld::emit_window_event(std::string label, WindowEvent event) {
  post([this, label = std::move(label), event] { events_->on_window_event(label, event); });
}

void HeadlessWorld::vanish_window(std::string label) {
  post([this, label = std::move(label)] {
    {
      std::lock_guard lock(mutex_);
      Window* w = find_live_locked(label);
      // An unknown or already destroyed label does nothing, and nothing is journaled.
      if (w == nullptr) return;
      w->record.visible = w->record.focused = false;
      w->record.destroyed = true;
      journal_.push_back("native destroy " + label);
      changed_locked();
    }
    events_->on_window_event(label, WindowEvent{WindowEvent::Kind::Destroyed});
  });
}

void HeadlessWorld::click_menu(std::string id) {
  post([this, id = std::move(id)] { events_->on_menu_event(MenuEvent{id}); });
}

void HeadlessWorld::request_end() {
  post([this] { events_->on_end_requested(); });
}

void HeadlessWorld::tray_event(std::string tray_id, TrayIconEvent event) {
  post([this, tray_id = std::move(tray_id), event = std::move(event)] {
    events_->on_tray_icon_event(tray_id, event);
  });
}

// Unlike the driving calls, this is not posted, so tray_reachable sees the change at once.
void HeadlessWorld::set_tray_host(bool present) {
  std::lock_guard lock(mutex_);
  journal_.push_back(present ? "tray host present" : "tray host gone");
  tray_host_ = present;
  changed_locked();
}

void HeadlessWorld::click_tray(std::string tray_id, MouseButton button) {
  // Down and Up are posted as two separate tasks, one after the other.
  for (auto state : {MouseButtonState::Down, MouseButtonState::Up}) {
    TrayIconEvent event;
    event.type = TrayIconEvent::Type::Click;
    event.id = tray_id;
    event.button = button;
    event.button_state = state;
    tray_event(tray_id, std::move(event));
  }
}

// The promise is shared so the reply callback can outlive this call. A frame address that does not
// parse leaves scheme, host and port at their defaults, as for an opaque origin. The label is not
// checked against live windows.
std::future<PageReply> HeadlessWorld::send_page_message(std::string label, std::string frame_url,
                                                        std::string body, bool main_frame) {
  auto promise = std::make_shared<std::promise<PageReply>>();
  auto future = promise->get_future();
  PageMessage message;
  message.window_label = label;
  message.webview_label = label;
  message.main_frame = main_frame;
  message.body = std::move(body);
  // The engine's view of the frame; an address it cannot read is an opaque origin.
  if (auto url = parse_url(frame_url)) {
    message.frame_scheme = url->scheme;
    message.frame_host = url->host;
    if (url->port) message.frame_port = *url->port;
  }
  message.frame_url = std::move(frame_url);
  post([this, message = std::move(message), promise] {
    events_->on_page_message(message, [this, promise](PageReply reply) {
      try {
        // A second reply makes set_value throw, and it is journaled instead of reaching the page.
        promise->set_value(std::move(reply));
      } catch (const std::future_error&) {
        std::lock_guard lock(mutex_);
        journal_.emplace_back("second reply to one page message");
        changed_locked();
      }
    });
  });
  return future;
}

void HeadlessWorld::finish_page_load(std::string label, std::string url) {
  PageLoadEvent event;
  event.url = std::move(url);
  report_page_load(std::move(label), std::move(event));
}

void HeadlessWorld::commit_page_load(std::string label, std::string url, bool engine_error_page) {
  PageLoadEvent event;
  event.url = std::move(url);
  event.stage = PageLoadEvent::Stage::Committed;
  event.engine_error_page = engine_error_page;
  report_page_load(std::move(label), std::move(event));
}

void HeadlessWorld::fail_page_load(std::string label, std::string url) {
  PageLoadEvent event;
  event.url = std::move(url);
  event.stage = PageLoadEvent::Stage::Failed;
  report_page_load(std::move(label), std::move(event));
}

void HeadlessWorld::report_page_load(std::string label, PageLoadEvent event) {
  // own_origin is computed on the calling thread; it is true only when both scheme and host match
  // the options, and stays at its default when the address does not parse.
  if (auto parsed = parse_url(event.url)) {
    event.own_origin = parsed->scheme == options_.scheme && parsed->host == options_.host;
  }
  post([this, label = std::move(label), event = std::move(event)] {
    using Stage = PageLoadEvent::Stage;
    {
      std::lock_guard lock(mutex_);
      Window* w = find_live_locked(label);
      // An event for a window that is not live is dropped, and the core never hears of it.
      if (w == nullptr) return;
      const char* kind = event.stage == Stage::Finished    ? "page_load "
                         : event.stage == Stage::Committed ? "page_commit "
                                                           : "page_fail ";
      // Only a finished load changes the recorded address; commits and failures only journal.
      if (event.stage == Stage::Finished) w->record.url = event.url;
      journal_.push_back(kind + label + " " + event.url);
      changed_locked();
    }
    events_->on_page_load(label, event);
  });
}

void HeadlessWorld::end_engine_process(std::string label, EngineProcessEnd how) {
  post([this, label = std::move(label), how] {
    {
      std::lock_guard lock(mutex_);
      // An ended process behind a window that is not live is dropped, and nothing is journaled.
      if (find_live_locked(label) == nullptr) return;
      journal_.push_back("engine_process_ended " + label);
      changed_locked();
    }
    events_->on_engine_process_ended(label, how);
  });
}

}  // namespace qv::shell::headless
