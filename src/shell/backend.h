#pragma once
// The interface between the shell's platform-neutral core (runtime.h) and a platform backend
// (gtk/, win/, headless/). The core owns the semantics (handler order, close requests, command
// admission, posting from other threads); a backend owns native windows, web views, the tray and
// the event loop, and reports what happens through BackendEvents.
//
// Threads: every method except post() and on_loop_thread() is called on the loop thread. Those
// two may be called from any thread, also before run() starts; tasks run on the loop thread in
// the order posted, and tasks posted before run() run after on_loop_ready() has returned.

#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "shell/app.h"

namespace qv::shell::context {
struct WindowSettings;
}
namespace qv::shell::assets {
class AssetTable;
}

namespace qv::shell {

// A command that a page sent through the bridge, as the backend decoded it. The frame's origin is
// parsed by the web engine, never taken from the message itself.
struct PageMessage {
  std::string window_label;
  std::string webview_label;
  std::string frame_url;     // address of the sending frame
  std::string frame_scheme;  // parsed by the engine, lower case
  std::string frame_host;    // parsed by the engine, lower case; empty when the URL has none
  int frame_port = -1;       // -1 when the URL names no port
  bool main_frame = true;    // a message from a subframe is never treated as a local page's
  // The raw message, untrusted: a JSON object {"cmd": string, "args"?: object, "id"?: string or
  // non-negative integer}; see bridge/page_message.h for what is refused.
  std::string body;
};

// How a window's web engine process ended, as the backend tells it.
enum class EngineProcessEnd {
  RenderCrashed,       // the page's process ended
  RenderOutOfMemory,   // the page's process was ended for its memory
  RenderUnresponsive,  // the page's process stopped answering; the engine shows its own page
  BrowserEnded,        // the engine's main process ended: the window's web view is gone
};

// The answer to one page message: resolves or rejects the page's promise.
struct PageReply {
  bool ok = false;
  std::string json;  // ok: the JSON value; else a JSON string with the refusal text
};

// What a backend reports to the core. Implemented by the core's Runtime; all on the loop thread.
class BackendEvents {
 public:
  virtual ~BackendEvents() = default;
  // The loop is ready: the core creates the configured windows and runs the setup step.
  virtual void on_loop_ready() = 0;
  // A close request for a window: returns true when the close may go ahead (nobody prevented it).
  // On true the core has already called destroy_window(label) and delivered Destroyed: the
  // backend must not close or touch that window again (e.g. return TRUE from GTK's
  // delete-event, so the default handler does not destroy it a second time).
  virtual bool on_close_requested(std::string_view label) = 0;
  // Every window event except CloseRequested (which goes through on_close_requested). Destroyed
  // is for a native window that vanished by other means; a second Destroyed for a label the core
  // already dropped is ignored, so reporting it also after destroy_window is harmless.
  virtual void on_window_event(std::string_view label, const WindowEvent& event) = 0;
  virtual void on_page_load_finished(std::string_view label, const PageLoadEvent& event) = 0;
  // The commit and the failure of a main-frame load (see PageLoadEvent); the backend sets the
  // stage. A driver that needs only finished loads may leave them.
  virtual void on_page_load_committed(std::string_view label, const PageLoadEvent& event) {
    (void)label;
    (void)event;
  }
  virtual void on_page_load_failed(std::string_view label, const PageLoadEvent& event) {
    (void)label;
    (void)event;
  }
  // What the backends call: hands the event to the method of its stage.
  void on_page_load(std::string_view label, const PageLoadEvent& event) {
    switch (event.stage) {
      case PageLoadEvent::Stage::Committed:
        on_page_load_committed(label, event);
        return;
      case PageLoadEvent::Stage::Failed:
        on_page_load_failed(label, event);
        return;
      case PageLoadEvent::Stage::Finished:
        on_page_load_finished(label, event);
        return;
    }
  }
  virtual void on_menu_event(const MenuEvent& event) = 0;
  virtual void on_tray_icon_event(std::string_view tray_id, const TrayIconEvent& event) = 0;
  // A command from a page; `reply` may be called later, once, on the loop thread.
  virtual void on_page_message(const PageMessage& message,
                               std::function<void(PageReply)> reply) = 0;
  // The own origin serves this path (asset lookup with the index fallback); nullopt: not found.
  struct Asset {
    std::vector<std::uint8_t> bytes;
    std::string mime_type;
  };
  virtual std::optional<Asset> serve_own_origin(std::string_view path) = 0;
  // The image of the windows' icons: the context's default window icon. A driver without a
  // context has none, and the windows keep the system's icon.
  virtual std::optional<Image> default_window_icon() const { return std::nullopt; }
  // The application's identifier, which names its per-user folders (the web engine's data on
  // Windows). A driver without a context has none.
  virtual std::string app_identifier() const { return {}; }
  // A failure after start-up that leaves the application of no use (its web engine is gone):
  // the core reports it as every fatal failure is reported and ends the loop with 101. A driver
  // without a context has nobody to tell; the backend ends its loop with 101 all the same.
  virtual void on_fatal_failure(const std::string& message) { (void)message; }
  // The web engine's process behind window `label` ended or hung: the core brings back what the
  // window showed through load_url (and eval_script once that load has finished).
  virtual void on_engine_process_ended(std::string_view label, EngineProcessEnd how) {
    (void)label;
    (void)how;
  }
  // The session or the system asks the application to end (a termination signal, the display
  // connection lost, the user's session ending): the core runs the application's end-request
  // handler. A driver without a core may leave it unanswered; the backend itself never ends
  // the loop on such a request.
  virtual void on_end_requested() {}
};

struct WindowGeometry {
  double x = 0, y = 0, width = 0, height = 0;  // logical pixels
};

class Backend {
 public:
  virtual ~Backend() = default;

  // The shell's own origin as this backend serves it, e.g. scheme "quorvantelios", host
  // "localhost" on Linux; http(s)://<host>.localhost on Windows.
  virtual std::string own_origin_scheme() const = 0;
  virtual std::string own_origin_host() const = 0;
  // Whether the own origin's scheme is "https" for a page whose scheme is https (Windows).
  virtual bool own_origin_https_follows_page() const { return false; }
  // The address under which the own origin serves `path` ("index.html" or "/index.html").
  virtual std::string own_origin_url(std::string_view path) const {
    std::string url = own_origin_scheme() + "://" + own_origin_host();
    if (path.empty() || path.front() != '/') url += '/';
    url += path;
    return url;
  }

  // Runs the loop on the calling thread until quit(); calls events.on_loop_ready() once when it
  // is ready. Returns the exit code given to quit(). quit() may be called from inside
  // on_loop_ready() or a task; tasks still queued then are dropped, not run.
  virtual int run(BackendEvents& events) = 0;
  virtual void quit(int code) = 0;
  virtual bool on_loop_thread() const = 0;
  virtual void post(std::function<void()> task) = 0;

  // Windows, by label. `url` is an address of the own origin or an external URL.
  virtual Result<void> create_window(const shell::context::WindowSettings& settings,
                                     std::string url) = 0;
  virtual bool has_window(std::string_view label) const = 0;
  virtual Result<void> show_window(std::string_view label) = 0;
  virtual Result<void> hide_window(std::string_view label) = 0;
  virtual Result<void> focus_window(std::string_view label) = 0;
  virtual Result<void> set_window_title(std::string_view label, std::string_view title) = 0;
  virtual Result<void> eval_script(std::string_view label, std::string_view script) = 0;
  // A new main-frame navigation to `url`, replacing whatever the window shows or is loading. A
  // web view whose engine process ended is brought back by it: the backend makes what is needed
  // for the load (a new process, a new web view).
  virtual Result<void> load_url(std::string_view label, std::string_view url) = 0;
  virtual Result<void> destroy_window(std::string_view label) = 0;
  virtual Result<void> set_window_size(std::string_view label, double width, double height) = 0;
  virtual Result<void> set_window_position(std::string_view label, double x, double y) = 0;
  struct WindowState {
    bool visible = false;
    bool focused = false;
    std::string title;
    WindowGeometry inner, outer;
    double scale_factor = 1.0;
  };
  virtual Result<WindowState> window_state(std::string_view label) const = 0;
  // The usable area (the screen less panels and docks) of the monitor that shows the window, in
  // logical pixels and desktop coordinates. Pages' moves and resizes are kept inside it.
  virtual Result<WindowGeometry> work_area(std::string_view label) const = 0;

  // Notification-area icons; returns the icon's id.
  virtual Result<std::string> create_tray(const TrayBuilder& builder) = 0;
  // Whether one of the application's notification-area icons stands where the user can reach
  // it now: a host on the desktop shows it. False while there is no icon at all.
  virtual bool tray_reachable() const = 0;
};

}  // namespace qv::shell
