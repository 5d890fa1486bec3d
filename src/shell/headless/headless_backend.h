#pragma once
// A backend without a display, for tests of the shell and of the launcher. Nothing is faked:
// the event loop is real (a queue of tasks run in order on the thread that calls run(); post()
// from any thread), and windows and tray icons are plain records that change exactly as asked
// and can be read at any time. Every backend call is also written to a journal, in order.
//
// Typical test, loop on a thread of its own:
//
//   auto world = std::make_shared<headless::HeadlessWorld>();
//   auto app = build_app(builder, make_context(),
//                        std::make_unique<headless::HeadlessBackend>(world));
//   headless::LoopThread loop(std::move(app).value());  // runs run_app_returning
//   ASSERT_TRUE(world->wait_until([&] { return world->window("main").has_value(); }));
//   world->request_close("main");  // driven like a user would
//   ASSERT_TRUE(world->wait_until([&] { return !world->window("main")->visible; }));
//   exit_app(loop.handle(), 0);
//   EXPECT_EQ(loop.wait_for_exit(), std::optional<int>(0));
//
// The driving calls (request_close, click_menu, click_tray, tray_event, send_page_message,
// finish_page_load, commit_page_load, fail_page_load, emit_window_event, vanish_window) post a task
// to the loop, so they may be called from any thread, also before the loop runs; they take effect
// in the order posted. Records are copies taken under the world's lock. Windows keep their record
// after they are destroyed (`destroyed` is then true).
//
// Events: the world reports nothing by itself, except the Destroyed of a window that
// request_close or vanish_window takes away natively; other window events come only from
// emit_window_event.
//
// Window model: no decorations (outer geometry = inner geometry); a centred window is placed on
// a 1920 x 1080 screen, whose usable area is the world's option; sizes are clamped to the minimum
// and maximum as a window manager does; a hidden window cannot hold the focus, and focusing one
// window takes the focus from the others.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/app.h"
#include "shell/backend.h"

namespace qv::shell::headless {

struct WindowRecord {
  std::string label;
  std::string url;  // the address it was created with, then the last page load's
  std::string title;
  bool visible = false;
  bool focused = false;
  bool destroyed = false;
  bool centered = false;
  bool resizable = true;
  WindowGeometry inner, outer;  // logical pixels
  double min_width = 0, min_height = 0;
  std::optional<double> max_width, max_height;
  double scale_factor = 1.0;
  std::vector<std::string> scripts;  // evaluated, in order
  std::vector<std::string> loads;    // addresses given to load_url, in order (no load follows)
};

struct TrayRecord {
  std::string id;
  std::optional<Image> image;
  std::optional<Menu> menu;
  bool menu_on_left_click = true;
  std::optional<std::string> tooltip, title;
};

class HeadlessWorld {
 public:
  struct Options {
    std::string scheme = "quorvantelios";
    std::string host = "localhost";
    double scale_factor = 1.0;
    // The usable area of the one monitor, e.g. less a panel at the top.
    WindowGeometry work_area{0, 0, 1920, 1080};
    // Whether the desktop has a notification-area host that shows the tray icons.
    bool tray_host = true;
  };
  HeadlessWorld() = default;
  explicit HeadlessWorld(Options options) : options_(std::move(options)) {}
  const Options& options() const { return options_; }

  // ---- reading, any thread
  std::optional<WindowRecord> window(std::string_view label) const;
  std::vector<std::string> live_windows() const;  // in creation order
  std::vector<TrayRecord> trays() const;
  std::vector<std::string> journal() const;
  bool loop_running() const;
  int off_thread_calls() const;  // backend calls made off the loop thread (a core fault)

  // Waits until `condition` (evaluated without the world's lock) holds or the time is up.
  bool wait_until(const std::function<bool()>& condition,
                  std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

  // ---- driving, any thread: posted to the loop
  void post(std::function<void()> task);
  // The user closes the window. When the core lets the close go ahead but leaves the window
  // standing, it is destroyed here as a native window would be, and Destroyed is reported.
  void request_close(std::string label);
  void emit_window_event(std::string label, WindowEvent event);
  // The native window is gone by itself (e.g. the display went away).
  void vanish_window(std::string label);
  void click_menu(std::string id);
  // The session or the system asks the application to end (a signal, the display lost).
  void request_end();
  void tray_event(std::string tray_id, TrayIconEvent event);
  // A click: Click/Down then Click/Up with `button`.
  void click_tray(std::string tray_id, MouseButton button = MouseButton::Left);
  // A page in window `label` sends `body`; the frame's address is parsed here as an engine would.
  std::future<PageReply> send_page_message(std::string label, std::string frame_url,
                                           std::string body, bool main_frame = true);
  void finish_page_load(std::string label, std::string url);
  // The web engine's process behind window `label` ends.
  void end_engine_process(std::string label, EngineProcessEnd how);
  // The document of a load commits (the engine's own error page, when `engine_error_page`), or
  // the load fails; neither finishes it.
  void commit_page_load(std::string label, std::string url, bool engine_error_page = false);
  void fail_page_load(std::string label, std::string url);
  // The desktop's notification-area host comes or goes; any thread, takes effect at once.
  void set_tray_host(bool present);

 private:
  friend class HeadlessBackend;
  struct Window {
    WindowRecord record;
  };

  // Loop side, called by HeadlessBackend.
  int run(BackendEvents& events);
  void quit(int code);
  bool on_loop_thread() const;
  bool check_loop_thread_locked(std::string_view call) const;  // counts and journals a fault
  void report_page_load(std::string label, PageLoadEvent event);
  Window* find_live_locked(std::string_view label);
  const Window* find_live_locked(std::string_view label) const;
  void changed_locked() const;

  Options options_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  mutable std::uint64_t generation_ = 0;
  mutable int off_thread_calls_ = 0;
  mutable std::vector<std::string> journal_;

  std::deque<std::function<void()>> queue_;
  bool running_ = false;
  bool quit_requested_ = false;
  int quit_code_ = 0;
  std::thread::id loop_thread_;
  BackendEvents* events_ = nullptr;  // set while run() runs; only the loop thread uses it

  std::vector<Window> windows_;  // every window ever created, in order
  std::vector<TrayRecord> trays_;
  bool tray_host_ = options_.tray_host;
};

class HeadlessBackend final : public Backend {
 public:
  explicit HeadlessBackend(std::shared_ptr<HeadlessWorld> world) : world_(std::move(world)) {}
  const std::shared_ptr<HeadlessWorld>& world() const { return world_; }

  std::string own_origin_scheme() const override { return world_->options_.scheme; }
  std::string own_origin_host() const override { return world_->options_.host; }
  int run(BackendEvents& events) override { return world_->run(events); }
  void quit(int code) override { world_->quit(code); }
  bool on_loop_thread() const override { return world_->on_loop_thread(); }
  void post(std::function<void()> task) override { world_->post(std::move(task)); }

  Result<void> create_window(const shell::context::WindowSettings& settings,
                             std::string url) override;
  bool has_window(std::string_view label) const override;
  Result<void> show_window(std::string_view label) override;
  Result<void> hide_window(std::string_view label) override;
  Result<void> focus_window(std::string_view label) override;
  Result<void> set_window_title(std::string_view label, std::string_view title) override;
  Result<void> eval_script(std::string_view label, std::string_view script) override;
  Result<void> load_url(std::string_view label, std::string_view url) override;
  Result<void> destroy_window(std::string_view label) override;
  Result<void> set_window_size(std::string_view label, double width, double height) override;
  Result<void> set_window_position(std::string_view label, double x, double y) override;
  Result<WindowState> window_state(std::string_view label) const override;
  Result<WindowGeometry> work_area(std::string_view label) const override;
  Result<std::string> create_tray(const TrayBuilder& builder) override;
  bool tray_reachable() const override;

 private:
  template <class F>
  Result<void> change_window(std::string_view call, std::string_view label, std::string detail,
                             F change);
  std::shared_ptr<HeadlessWorld> world_;
};

// Runs run_app_returning on a thread of its own. The destructor makes sure the thread ends: if
// the loop still runs, it asks it to quit (code 134) and joins.
class LoopThread {
 public:
  explicit LoopThread(std::unique_ptr<BuiltApp> app);
  ~LoopThread();
  LoopThread(const LoopThread&) = delete;
  LoopThread& operator=(const LoopThread&) = delete;

  const AppHandle& handle() const { return handle_; }
  // The loop's exit code, or nothing when it has not ended within `timeout`.
  std::optional<int> wait_for_exit(std::chrono::milliseconds timeout = std::chrono::seconds(10));

 private:
  AppHandle handle_;
  std::promise<int> done_;
  std::shared_future<int> result_;
  std::thread thread_;
};

}  // namespace qv::shell::headless
