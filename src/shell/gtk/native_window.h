#pragma once
// One top-level GTK window holding one WebKit web view, made from a window's settings. Owns the
// native window: destroying this object destroys it.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "shell/backend.h"
#include "shell/gtk/browser_keys.h"
#include "shell/gtk/download_bar.h"
#include "shell/gtk/download_presses.h"
#include "shell/gtk/external_links.h"
#include "shell/gtk/find_bar.h"
#include "shell/gtk/page_print.h"
#include "shell/gtk/web_process_watch.h"

namespace qv::shell::context {
struct WindowSettings;
}

namespace qv::shell::gtk {

// What a window reports to its owner; called on the loop thread.
class WindowOwner {
 public:
  virtual ~WindowOwner() = default;
  // The user or the system asked to close the window. The owner decides and may destroy the
  // window (and this object) before it returns.
  virtual void window_close_requested(const std::string& label) = 0;
  virtual void window_event(const std::string& label, const WindowEvent& event) = 0;
  // A main-frame load of `uri` committed, failed or finished (see PageLoadEvent).
  virtual void window_page_load(const std::string& label, PageLoadEvent::Stage stage,
                                const std::string& uri, bool engine_error_page) = 0;
  virtual bool window_page_message(const std::string& label, WebKitUserMessage* message) = 0;
  // The web view's web process ended (told inside WebKit's signal).
  virtual void window_engine_ended(const std::string& label, EngineProcessEnd how) = 0;
};

class NativeWindow {
 public:
  NativeWindow(WindowOwner& owner, WebKitWebContext* context,
               const shell::context::WindowSettings& settings, const std::string& uri);
  ~NativeWindow();
  NativeWindow(const NativeWindow&) = delete;
  NativeWindow& operator=(const NativeWindow&) = delete;

  const std::string& label() const { return label_; }
  GtkWindow* gtk_window() const { return window_; }
  WebKitWebView* web_view() const { return view_; }
  DownloadBar& download_bar() const { return *download_bar_; }
  DownloadPresses& download_presses() const { return *download_presses_; }
  FindBar& find_bar() const { return *find_; }

  void show();
  void hide();
  void focus();
  void set_title(std::string_view title);
  void eval_script(std::string_view script);
  // Loads `uri` in the main frame; after the web process ended, WebKit starts a new one for it.
  void load_uri(std::string_view uri);
  Result<void> set_size(double width, double height);
  Result<void> set_position(double x, double y);
  Backend::WindowState state() const;
  Result<WindowGeometry> work_area() const;

 private:
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer self);
  static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer self);
  static void on_scale(GObject*, GParamSpec*, gpointer self);
  static void on_theme(GObject*, GParamSpec*, gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri, GError* error,
                                 gpointer self);
  static gboolean on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer self);
  static gboolean on_drag_motion(GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer self);
  static void on_drag_leave(GtkWidget*, GdkDragContext*, guint, gpointer self);
  static gboolean on_drag_drop(GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer self);
  static gboolean on_print(WebKitWebView*, WebKitPrintOperation* operation, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  void report(WindowEvent::Kind kind);

  WindowOwner& owner_;
  std::string label_;
  GtkWindow* window_ = nullptr;  // a toplevel: GTK holds it until gtk_widget_destroy
  WebKitWebView* view_ = nullptr;
  GtkSettings* gtk_settings_ = nullptr;
  std::unique_ptr<PagePrint> print_;  // goes before the window, with its dialog
  std::unique_ptr<DownloadBar> download_bar_;
  std::unique_ptr<FindBar> find_;  // these three go before the window too
  std::unique_ptr<BrowserKeys> keys_;
  std::unique_ptr<ExternalLinks> links_;
  std::unique_ptr<WebProcessWatch> process_watch_;
  std::unique_ptr<DownloadPresses> download_presses_;
  int last_x_ = 0, last_y_ = 0, last_width_ = 0, last_height_ = 0;
  bool configured_ = false;
  bool dragging_ = false;
  // Set by a failed load whose error the engine shows as a page of its own: the next commit is
  // that page's, not the failed address's; the failure is reported when that page has loaded.
  bool engine_error_page_next_ = false;
  bool engine_error_page_committed_ = false;
  std::optional<std::string> failure_to_report_;
  // Scripts made before the window's first page has loaded wait for it: run in the empty
  // initial document, a document.write would end up there and abort that first load.
  bool first_load_finished_ = false;
  std::vector<std::string> scripts_before_first_load_;
};

}  // namespace qv::shell::gtk
