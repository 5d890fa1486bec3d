#pragma once
// The WebView2 web view inside one native window: its controller fills the window's client area,
// serves the own origin, carries the command bridge, runs the window's scripts and reports the
// main document's page loads. The engine creates the controller asynchronously; until it is
// there, bounds, visibility and scripts are kept and applied when it arrives.
//
// Threads: the loop thread only (an STA thread: every engine callback runs there, from the
// window's message loop).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "shell/backend.h"
#include "shell/win32/com_ref.h"
#include "shell/win32/external_links.h"
#include "shell/win32/native_window.h"
#include "shell/win32/page_bridge.h"
#include "shell/win32/webview2_abi.h"

namespace qv::shell::context {
struct WindowSettings;
}

namespace qv::shell::win32 {

// What a web view needs from its backend.
class WebViewHost {
 public:
  virtual ~WebViewHost() = default;
  // Null while no loop runs: nothing is reported then.
  virtual BackendEvents* events() = 0;
  // Runs a task on the loop thread later (for an answer given from another thread).
  virtual void post(std::function<void()> task) = 0;
  virtual bool on_loop_thread() const = 0;
  // The web view cannot be made: the window would stay without its pages. Told once.
  virtual void web_view_failed(const std::string& why) = 0;
};

class WebView final : public WindowContent {
 public:
  // The web view of window `settings.label`, whose first navigation goes to `url`. It shows
  // nothing until attach() gives it the engine's environment.
  WebView(WebViewHost& host, const shell::context::WindowSettings& settings, std::string url);
  ~WebView() override;
  WebView(const WebView&) = delete;
  WebView& operator=(const WebView&) = delete;

  // Starts making the controller inside `parent`; once it exists and the bridge's script is in
  // place, the first navigation starts. A failed creation is tried once more, then reported to
  // the host.
  void attach(ComRef<ICoreWebView2Environment> environment, HWND parent);

  // WindowContent. The client area the controller fills, in the parent's pixels.
  void resize(const RECT& client) override;
  void parent_moved() override;
  // A hidden controller lets the engine throttle the page; kept until the controller exists.
  void set_visible(bool visible) override;
  // Gives the keyboard focus to the page; a controller made later takes it if the window still
  // has the focus then.
  void take_focus() override;
  // Runs `script` in the page; before the first page load has finished it waits for it, since a
  // document.write into the engine's initial empty document would end up there and abort the
  // first load.
  Result<void> eval_script(std::string_view script) override;
  // Loads `url` in the main frame; before the controller exists the address replaces the first
  // navigation's. After a render process failure this is the reload the engine expects.
  Result<void> navigate(std::string_view url);

  // The engine's browser process ended: this web view is closed for good, and only a new
  // environment brings the window back (start_again).
  bool engine_gone() const { return engine_gone_; }
  // Drops the closed web view and makes a new controller from `environment` in `parent`, whose
  // first navigation goes to `url`.
  void start_again(ComRef<ICoreWebView2Environment> environment, HWND parent, std::string url);
  const ComRef<ICoreWebView2Environment>& environment() const { return environment_; }

  // For tests: the controller exists and the first page load has finished.
  bool ready() const { return static_cast<bool>(view_) && first_load_finished_; }
  // The failure that kept the controller from being made, if one did.
  const std::optional<std::string>& creation_failure() const { return creation_failure_; }

 private:
  void create_controller();
  HRESULT controller_created(HRESULT result, ICoreWebView2Controller* controller);
  // Tries the controller again after its first failure; after the second, reports it.
  void controller_failed(std::string why);
  Result<void> configure();
  void bridge_script_added(HRESULT result);
  void register_events();
  void run_script_now(std::string_view script);

  HRESULT on_web_resource_requested(ICoreWebView2WebResourceRequestedEventArgs* args);
  HRESULT on_web_message(ICoreWebView2WebMessageReceivedEventArgs* args);
  HRESULT on_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args);
  HRESULT on_navigation_completed(ICoreWebView2NavigationCompletedEventArgs* args);
  HRESULT on_process_failed(ICoreWebView2ProcessFailedEventArgs* args);
  HRESULT on_new_window_requested(ICoreWebView2NewWindowRequestedEventArgs* args);
  // Tells the user, over the window, that no program took an address that left it.
  void tell_link_failure(const std::string& address, const std::optional<std::string>& failure);
  HRESULT on_content_loading(ICoreWebView2ContentLoadingEventArgs* args);
  void report_page_load(PageLoadEvent::Stage stage, bool engine_error_page);
  void answer(const ReplyTicket& ticket, const PageReply& reply);
  std::string current_source() const;

  WebViewHost& host_;
  std::string label_;
  std::string start_url_;
  bool devtools_ = false;
  bool javascript_ = true;
  ComRef<ICoreWebView2Environment> environment_;
  ComRef<ICoreWebView2Controller> controller_;
  ComRef<ICoreWebView2> view_;
  PageBridge bridge_;
  ExternalLinks links_;
  std::optional<std::string> creation_failure_;
  HWND parent_ = nullptr;
  int controller_attempts_ = 0;

  RECT bounds_{0, 0, 0, 0};
  bool visible_ = false;
  bool first_load_finished_ = false;
  bool engine_gone_ = false;
  std::vector<std::string> scripts_before_first_load_;

  // Each removes one of our event handlers from the engine's web view.
  std::vector<std::function<void()>> registrations_;
  // Handlers the engine may still call after this object is gone hold this weakly.
  std::shared_ptr<WebView*> self_;
};

}  // namespace qv::shell::win32
