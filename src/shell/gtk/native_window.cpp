/*
 * Builds one application window: a GTK toplevel holding a WebKit view with a find bar and a
 * download bar, set up from WindowSettings, with helpers for keys, external links, printing and
 * the end of the engine process. GTK and WebKit signals become calls on the WindowOwner, each
 * tagged with the window's label. Per-window state ties signals together: scripts wait in a queue
 * until the first load finishes, a load failure is held until the engine's error page has loaded,
 * and configure and drag events are compared with what was last seen. The destructor disconnects
 * every handler before tearing down the helpers and the window.
 */
#include "shell/gtk/native_window.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "shell/context/window_settings.h"
#include "shell/gtk/download_saver.h"
#include "shell/gtk/rendering_policy.h"

namespace qv::shell::gtk {

namespace {

// Rounds to the nearest whole pixel, halves away from zero: 799.5 gives 800 and -0.5 gives -1.
int to_pixels(double logical) {
  return static_cast<int>(std::lround(logical));
}

// Rejects NaN, infinities and anything under 1 or over 1e6, so lengths round to a positive int.
bool usable_length(double value) {
  return std::isfinite(value) && value >= 1 && value <= 1e6;
}
// Negative values pass; only non-finite values and magnitudes beyond 1e6 are rejected.
bool usable_coordinate(double value) {
  return std::isfinite(value) && std::fabs(value) <= 1e6;
}

// Web pages get no access to local files: no file: pages, no file: reads from pages.
void lock_down(WebKitSettings* settings) {
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
}

// Sets hints only when some bound is given. A missing side of a minimum becomes 1 and of a maximum
// G_MAXINT16, so min_width 300 alone yields a minimum of 300 by 1. With no bounds, GTK is not
// called and keeps its own limits.
void apply_geometry_hints(GtkWindow* window, const shell::context::WindowSettings& s) {
  GdkGeometry geometry{};
  int mask = 0;
  if (s.min_width || s.min_height) {
    geometry.min_width = s.min_width ? to_pixels(*s.min_width) : 1;
    geometry.min_height = s.min_height ? to_pixels(*s.min_height) : 1;
    mask |= GDK_HINT_MIN_SIZE;
  }
  if (s.max_width || s.max_height) {
    geometry.max_width = s.max_width ? to_pixels(*s.max_width) : G_MAXINT16;
    geometry.max_height = s.max_height ? to_pixels(*s.max_height) : G_MAXINT16;
    mask |= GDK_HINT_MAX_SIZE;
  }
  if (mask)
    gtk_window_set_geometry_hints(window, nullptr, &geometry, static_cast<GdkWindowHints>(mask));
}

}  // namespace

// The window is set up before the view is made. Handlers are connected and helpers built before
// the first load starts at the end, so that load's signals reach a complete object.
NativeWindow::NativeWindow(WindowOwner& owner, WebKitWebContext* context,
                           const shell::context::WindowSettings& settings, const std::string& uri)
    : owner_(owner), label_(settings.label) {
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, settings.title.c_str());
  gtk_window_set_default_size(window_, to_pixels(settings.width), to_pixels(settings.height));
  apply_geometry_hints(window_, settings);
  gtk_window_set_resizable(window_, settings.resizable);
  gtk_window_set_decorated(window_, settings.decorations);
  gtk_window_set_focus_on_map(window_, settings.focus);
  // Centring wins over an explicit position, and a position is used only when both x and y are
  // given.
  if (settings.center) {
    gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
  } else if (settings.x && settings.y) {
    gtk_window_move(window_, to_pixels(*settings.x), to_pixels(*settings.y));
  }
  if (settings.maximized) gtk_window_maximize(window_);
  if (settings.fullscreen) gtk_window_fullscreen(window_);
  if (settings.always_on_top) gtk_window_set_keep_above(window_, TRUE);
  if (settings.always_on_bottom) gtk_window_set_keep_below(window_, TRUE);
  if (settings.visible_on_all_workspaces) gtk_window_stick(window_);
  if (settings.skip_taskbar) gtk_window_set_skip_taskbar_hint(window_, TRUE);
  gtk_window_set_accept_focus(window_, settings.focusable);
  gtk_window_set_deletable(window_, settings.closable);

  view_ = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
  WebKitSettings* web_settings = webkit_web_view_get_settings(view_);
  lock_down(web_settings);
  apply_rendering_policy(web_settings);
  if (settings.user_agent)
    webkit_settings_set_user_agent(web_settings, settings.user_agent->c_str());
  webkit_settings_set_enable_javascript(web_settings, !settings.javascript_disabled);
  webkit_settings_set_enable_developer_extras(web_settings, settings.devtools.value_or(false));
  if (settings.background_color) {
    const shell::context::Color& c = *settings.background_color;
    // Channels run from 0 to 255 and map onto 0 to 1: 128 gives about 0.502.
    const GdkRGBA rgba{c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0};
    webkit_web_view_set_background_color(view_, &rgba);
  }
  find_ = std::make_unique<FindBar>(view_);
  GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  // The view goes in through the find bar's wrap, which fills the box; the download bar is packed
  // at the bottom and never expands.
  gtk_box_pack_start(GTK_BOX(content), find_->wrap(GTK_WIDGET(view_)), TRUE, TRUE, 0);
  download_bar_ = std::make_unique<DownloadBar>();
  gtk_box_pack_end(GTK_BOX(content), download_bar_->widget(), FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(window_), content);
  gtk_widget_show(GTK_WIDGET(view_));
  gtk_widget_show(content);
  keys_ = std::make_unique<BrowserKeys>(window_, view_, *find_);
  links_ = std::make_unique<ExternalLinks>(window_, view_);
  download_presses_ = std::make_unique<DownloadPresses>(GTK_WIDGET(view_));

  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus_in), this);
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(on_focus_out), this);
  g_signal_connect(window_, "notify::scale-factor", G_CALLBACK(on_scale), this);
  // Held so the destructor can disconnect from it, since the GtkSettings belongs to the screen,
  // not to this window.
  gtk_settings_ = gtk_widget_get_settings(GTK_WIDGET(window_));
  g_signal_connect(gtk_settings_, "notify::gtk-theme-name", G_CALLBACK(on_theme), this);
  g_signal_connect(gtk_settings_, "notify::gtk-application-prefer-dark-theme", G_CALLBACK(on_theme),
                   this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(on_load_failed), this);
  g_signal_connect(view_, "user-message-received", G_CALLBACK(on_user_message), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  // Created before its signal is connected, so on_print always has a print_ to call.
  print_ = std::make_unique<PagePrint>(window_, view_, *download_bar_);
  g_signal_connect(view_, "print", G_CALLBACK(on_print), this);
  g_signal_connect(view_, "drag-motion", G_CALLBACK(on_drag_motion), this);
  g_signal_connect(view_, "drag-leave", G_CALLBACK(on_drag_leave), this);
  g_signal_connect(view_, "drag-drop", G_CALLBACK(on_drag_drop), this);
  // Reports the end of the engine's process to the owner under this window's label.
  process_watch_ = std::make_unique<WebProcessWatch>(
      view_, [this](EngineProcessEnd how) { owner_.window_engine_ended(label_, how); });

  // Loading starts whether or not the window is shown.
  webkit_web_view_load_uri(view_, uri.c_str());
  if (settings.visible) show();
}

// Every handler with this object as data is disconnected first, so no signal during teardown
// reaches a half-destroyed window. download_bar_ goes last, after the window that held its widget
// is destroyed; print_, which was given a reference to it, is already gone by then.
NativeWindow::~NativeWindow() {
  g_signal_handlers_disconnect_by_data(gtk_settings_, this);
  g_signal_handlers_disconnect_by_data(view_, this);
  g_signal_handlers_disconnect_by_data(window_, this);
  process_watch_.reset();  // goes before the window too
  print_.reset();
  links_.reset();
  download_presses_.reset();
  keys_.reset();
  find_.reset();
  gtk_widget_destroy(GTK_WIDGET(window_));
  download_bar_.reset();
}

void NativeWindow::show() {
  gtk_widget_show(GTK_WIDGET(window_));
}
void NativeWindow::hide() {
  gtk_widget_hide(GTK_WIDGET(window_));
}

void NativeWindow::focus() {
  // Maps the window if needed, raises it and asks for the input focus (from the X server
  // directly when no window manager runs).
  gtk_window_present_with_time(window_, gtk_get_current_event_time());
}

void NativeWindow::set_title(std::string_view title) {
  const std::string text(title);
  gtk_window_set_title(window_, text.c_str());
}

// Until the first load finishes, scripts are queued in call order and run by on_load_changed.
// Afterwards they run at once, with the length passed since the view need not be terminated, and
// with no callback, so results and errors are dropped.
void NativeWindow::eval_script(std::string_view script) {
  if (!first_load_finished_) {
    scripts_before_first_load_.emplace_back(script);
    return;
  }
  webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

void NativeWindow::load_uri(std::string_view uri) {
  const std::string address(uri);
  webkit_web_view_load_uri(view_, address.c_str());
}

Result<void> NativeWindow::set_size(double width, double height) {
  if (!usable_length(width) || !usable_length(height)) return fail("invalid window size");
  gtk_window_resize(window_, to_pixels(width), to_pixels(height));
  return {};
}

Result<void> NativeWindow::set_position(double x, double y) {
  if (!usable_coordinate(x) || !usable_coordinate(y)) return fail("invalid window position");
  // Clears any centring asked for at construction, so that it no longer applies to the move.
  gtk_window_set_position(window_, GTK_WIN_POS_NONE);
  gtk_window_move(window_, to_pixels(x), to_pixels(y));
  return {};
}

// The size always comes from GTK. Once the window is realized, the inner origin is the client
// area's screen position and the outer rectangle is the frame extents with decorations. Before
// that, both take gtk_window_get_position and the same size.
Backend::WindowState NativeWindow::state() const {
  Backend::WindowState out;
  GtkWidget* widget = GTK_WIDGET(window_);
  out.visible = gtk_widget_get_visible(widget);
  out.focused = gtk_window_is_active(window_);
  const char* title = gtk_window_get_title(window_);
  out.title = title ? title : "";
  out.scale_factor = gtk_widget_get_scale_factor(widget);

  int width = 0, height = 0;
  gtk_window_get_size(window_, &width, &height);
  out.inner = {0, 0, static_cast<double>(width), static_cast<double>(height)};
  out.outer = out.inner;
  GdkWindow* native = gtk_widget_get_window(widget);
  if (native && gtk_widget_get_realized(widget)) {
    int x = 0, y = 0;
    gdk_window_get_origin(native, &x, &y);
    out.inner.x = x;
    out.inner.y = y;
    GdkRectangle frame{};
    gdk_window_get_frame_extents(native, &frame);
    out.outer = {static_cast<double>(frame.x), static_cast<double>(frame.y),
                 static_cast<double>(frame.width), static_cast<double>(frame.height)};
  } else {
    int x = 0, y = 0;
    gtk_window_get_position(window_, &x, &y);
    out.inner.x = out.outer.x = x;
    out.inner.y = out.outer.y = y;
  }
  return out;
}

Result<WindowGeometry> NativeWindow::work_area() const {
  // The monitor that shows the window; before the window is on screen, the one its position lies
  // on (GDK falls back to the nearest monitor for a point outside all of them).
  GtkWidget* widget = GTK_WIDGET(window_);
  GdkDisplay* display = gtk_widget_get_display(widget);
  GdkWindow* native = gtk_widget_get_window(widget);
  GdkMonitor* monitor = nullptr;
  if (native && gtk_widget_get_realized(widget)) {
    monitor = gdk_display_get_monitor_at_window(display, native);
  } else {
    int x = 0, y = 0;
    gtk_window_get_position(window_, &x, &y);
    monitor = gdk_display_get_monitor_at_point(display, x, y);
  }
  if (!monitor) return fail("the display has no monitor");
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  // A monitor that reports an empty work area counts as a failure, not as a zero-sized geometry.
  if (area.width <= 0 || area.height <= 0) return fail("the monitor has no usable area");
  return WindowGeometry{static_cast<double>(area.x), static_cast<double>(area.y),
                        static_cast<double>(area.width), static_cast<double>(area.height)};
}

// Sends an event carrying only its kind; every other field stays value-initialised.
void NativeWindow::report(WindowEvent::Kind kind) {
  WindowEvent event{};
  event.kind = kind;
  owner_.window_event(label_, event);
}

gboolean NativeWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  // The owner may destroy this object; nothing of it is touched afterwards.
  auto& owner = static_cast<NativeWindow*>(self)->owner_;
  const std::string label = static_cast<NativeWindow*>(self)->label_;
  owner.window_close_requested(label);
  return TRUE;  // the owner destroys the window itself when the close goes ahead
}

gboolean NativeWindow::on_configure(GtkWidget*, GdkEventConfigure* event, gpointer self) {
  auto* w = static_cast<NativeWindow*>(self);
  // The first configure reports both a resize and a move; later ones report only what changed, so
  // a move from (10, 10) to (20, 10) at the same size reports only Moved. Resized always goes out
  // before Moved.
  const bool moved = !w->configured_ || event->x != w->last_x_ || event->y != w->last_y_;
  const bool resized =
      !w->configured_ || event->width != w->last_width_ || event->height != w->last_height_;
  w->configured_ = true;
  w->last_x_ = event->x;
  w->last_y_ = event->y;
  w->last_width_ = event->width;
  w->last_height_ = event->height;
  if (resized) w->report(WindowEvent::Kind::Resized);
  if (moved) w->report(WindowEvent::Kind::Moved);
  // FALSE lets GTK go on handling the configure.
  return FALSE;
}

// Focus gain and loss both go out as Focused, told apart by the focused flag.
gboolean NativeWindow::on_focus_in(GtkWidget*, GdkEvent*, gpointer self) {
  auto* w = static_cast<NativeWindow*>(self);
  WindowEvent event{};
  event.kind = WindowEvent::Kind::Focused;
  event.focused = true;
  w->owner_.window_event(w->label_, event);
  return FALSE;
}

gboolean NativeWindow::on_focus_out(GtkWidget*, GdkEvent*, gpointer self) {
  auto* w = static_cast<NativeWindow*>(self);
  WindowEvent event{};
  event.kind = WindowEvent::Kind::Focused;
  event.focused = false;
  w->owner_.window_event(w->label_, event);
  return FALSE;
}

void NativeWindow::on_scale(GObject*, GParamSpec*, gpointer self) {
  static_cast<NativeWindow*>(self)->report(WindowEvent::Kind::ScaleFactorChanged);
}

void NativeWindow::on_theme(GObject*, GParamSpec*, gpointer self) {
  static_cast<NativeWindow*>(self)->report(WindowEvent::Kind::ThemeChanged);
}

void NativeWindow::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  auto* w = static_cast<NativeWindow*>(self);
  // A commit moves a pending error-page mark onto the committed page and clears it, so only the
  // commit that follows a failure is flagged as the engine's error page.
  if (event == WEBKIT_LOAD_COMMITTED) {
    const char* uri = webkit_web_view_get_uri(view);
    w->engine_error_page_committed_ = std::exchange(w->engine_error_page_next_, false);
    w->owner_.window_page_load(w->label_, PageLoadEvent::Stage::Committed, uri ? uri : "",
                               w->engine_error_page_committed_);
    return;
  }
  if (event != WEBKIT_LOAD_FINISHED) return;
  if (!w->first_load_finished_) {
    // Set before the replay so that eval_script runs each queued script at once instead of queuing
    // it again; exchange leaves the queue empty.
    w->first_load_finished_ = true;
    for (const std::string& script : std::exchange(w->scripts_before_first_load_, {})) {
      w->eval_script(script);
    }
  }
  const char* uri = webkit_web_view_get_uri(view);
  w->owner_.window_page_load(w->label_, PageLoadEvent::Stage::Finished, uri ? uri : "", false);
  // The engine's page about a failure has loaded: a load that a handler starts now replaces it
  // for good (started before, it would be cancelled by that page's load).
  if (std::exchange(w->engine_error_page_committed_, false) && w->failure_to_report_) {
    // For a load of X that fails, on_load_failed marks the next page and stores X. The error
    // page's commit is then reported with the mark, and its finish reports Finished and then
    // Failed with X.
    const std::string failed = *std::exchange(w->failure_to_report_, std::nullopt);
    w->owner_.window_page_load(w->label_, PageLoadEvent::Stage::Failed, failed, false);
  }
}

gboolean NativeWindow::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri,
                                      GError* error, gpointer self) {
  // A load replaced by another or stopped, and a response that became a download, failed
  // nothing; the engine shows no page for them.
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
      g_error_matches(error, WEBKIT_POLICY_ERROR,
                      WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
      g_error_matches(error, WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD)) {
    return FALSE;
  }
  auto* w = static_cast<NativeWindow*>(self);
  // The engine's own handler, which runs after this one, loads its error page for the address;
  // the failure is reported once that page has loaded.
  w->engine_error_page_next_ = true;
  // A null failing address is reported as an empty string, and returning FALSE lets the engine's
  // handler go on.
  w->failure_to_report_ = failing_uri ? failing_uri : "";
  return FALSE;
}

gboolean NativeWindow::on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer self) {
  auto* w = static_cast<NativeWindow*>(self);
  // The owner's answer decides whether the message counts as handled.
  return w->owner_.window_page_message(w->label_, message) ? TRUE : FALSE;
}

gboolean NativeWindow::on_drag_motion(GtkWidget*, GdkDragContext*, gint, gint, guint,
                                      gpointer self) {
  auto* w = static_cast<NativeWindow*>(self);
  WindowEvent event{};
  event.kind = WindowEvent::Kind::DragDrop;
  // The first motion of a drag is Enter and later ones are Over. A leave or drop clears dragging_,
  // so the next motion starts with Enter again.
  event.drag_drop = w->dragging_ ? DragDropKind::Over : DragDropKind::Enter;
  w->dragging_ = true;
  w->owner_.window_event(w->label_, event);
  return FALSE;  // WebKit goes on handling the drag
}

void NativeWindow::on_drag_leave(GtkWidget*, GdkDragContext*, guint, gpointer self) {
  auto* w = static_cast<NativeWindow*>(self);
  // Reports Leave only while a drag is marked, so a leave after a drop, or without any motion, is
  // dropped.
  if (!w->dragging_) return;
  w->dragging_ = false;
  WindowEvent event{};
  event.kind = WindowEvent::Kind::DragDrop;
  event.drag_drop = DragDropKind::Leave;
  w->owner_.window_event(w->label_, event);
}

gboolean NativeWindow::on_drag_drop(GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer self) {
  auto* w = static_cast<NativeWindow*>(self);
  w->dragging_ = false;
  WindowEvent event{};
  event.kind = WindowEvent::Kind::DragDrop;
  event.drag_drop = DragDropKind::Drop;
  w->owner_.window_event(w->label_, event);
  return FALSE;
}

gboolean NativeWindow::on_print(WebKitWebView*, WebKitPrintOperation* operation, gpointer self) {
  static_cast<NativeWindow*>(self)->print_->requested(operation);
  return TRUE;  // handled here: WebKit's own dialog would be modal and run a loop of its own
}

gboolean NativeWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                        WebKitPolicyDecisionType type, gpointer self) {
  // Checked in order, and the first check that decides wins: the download check, then the link
  // helper, then the refusal of new windows, then file: navigations. TRUE means the decision was
  // taken here; FALSE leaves it to WebKit.
  if (download_unshowable_response(decision, type)) return TRUE;
  if (static_cast<NativeWindow*>(self)->links_->decide(decision, type)) return TRUE;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);  // pages open no further windows
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // Compared without regard to case, so FILE: is refused too; only navigation actions reach this
    // check.
    if (uri && g_ascii_strncasecmp(uri, "file:", 5) == 0) {
      webkit_policy_decision_ignore(decision);  // no local files in the window
      return TRUE;
    }
  }
  return FALSE;
}

}  // namespace qv::shell::gtk
