#pragma once
// The Win32 backend of the shell: the message loop on the main thread (a single-threaded COM
// apartment, as the web engine needs), one top-level window per window label, requests from
// other threads through a message-only window, and notification-area icons.
//
// Each window shows a WebView2 web view when the backend has a web engine; without one (tests of
// the window and the tray alone) a window keeps the address it was created with (start_url) and
// running a script in it fails.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "shell/backend.h"
#include "shell/win32/native_window.h"
#include "shell/win32/posted_tasks.h"
#include "shell/win32/tray_icon.h"
#include "shell/win32/web_engine.h"
#include "shell/win32/web_view.h"

namespace qv::shell::win32 {

// The own origin as the web engine serves it on Windows: http(s)://<host>.
inline constexpr std::string_view kOwnOriginScheme = "http";
inline constexpr std::string_view kOwnOriginHost = "quorvantelios.localhost";

class Win32Backend final : public Backend,
                           private WindowOwner,
                           private TrayOwner,
                           private WebViewHost {
 public:
  // The calling thread becomes the loop thread. `engine`: what the windows' web views run on;
  // none makes windows without web views.
  static Result<std::unique_ptr<Win32Backend>> create(std::unique_ptr<WebEngine> engine = nullptr);
  ~Win32Backend() override;

  std::string own_origin_scheme() const override { return std::string(kOwnOriginScheme); }
  std::string own_origin_host() const override { return std::string(kOwnOriginHost); }
  bool own_origin_https_follows_page() const override { return true; }

  int run(BackendEvents& events) override;
  void quit(int code) override;
  bool on_loop_thread() const override { return std::this_thread::get_id() == loop_thread_; }
  void post(std::function<void()> task) override;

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
  // The notification area is part of every Windows desktop: an icon added is one the user can
  // reach (shown, or behind the overflow arrow).
  bool tray_reachable() const override { return !trays_.empty(); }

  // For the web view and for tests: the native objects behind a label or tray id, and the
  // address a window was created with.
  NativeWindow* native_window(std::string_view label) const;
  TrayIcon* tray_icon(std::string_view id) const;
  Result<std::string> start_url(std::string_view label) const;

 private:
  class ComApartment;
  struct Window {
    std::unique_ptr<NativeWindow> native;
    std::string start_url;
  };
  using Windows = std::map<std::string, Window, std::less<>>;

  Win32Backend(std::unique_ptr<ComApartment> apartment, std::unique_ptr<PostedTasks> tasks,
               std::unique_ptr<WebEngine> engine);

  void window_close_requested(const std::string& label) override;
  void window_event(const std::string& label, const WindowEvent& event) override;
  void window_destroyed(const std::string& label) override;
  void session_ending() override;
  void tray_menu_chosen(const std::string& item_id) override;
  void tray_icon_event(const std::string& tray_id, const TrayIconEvent& event) override;
  BackendEvents* events() override { return events_; }
  // Gives window `label` its web view, which starts once the engine's environment exists.
  void add_web_view(const shell::context::WindowSettings& settings, NativeWindow& window,
                    std::string url);
  void engine_failed(const std::string& why);

  // Runs `act` on the window behind `label` and returns its result (nothing for a void one);
  // an error naming the label when there is no such window.
  template <class Act>
  auto with_window(std::string_view label, Act act) const;
  void destroy_native(Windows::iterator it);
  void report_destroyed_later(const std::string& label);

  std::thread::id loop_thread_;
  std::unique_ptr<ComApartment> apartment_;  // declared first: the COM objects go before it
  std::unique_ptr<PostedTasks> tasks_;
  std::unique_ptr<WebEngine> engine_;  // after the windows in destruction: their views use it
  BackendEvents* events_ = nullptr;
  Windows windows_;
  std::vector<std::unique_ptr<TrayIcon>> trays_;
  bool ready_reported_ = false;
  bool quit_requested_ = false;
  int exit_code_ = 0;
};

}  // namespace qv::shell::win32
