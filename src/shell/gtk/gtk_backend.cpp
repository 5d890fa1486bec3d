/*
 * Runs the shell on GTK: create opens the display, and run drives a GMainLoop on that same thread
 * until quit stops it. Windows are kept by label, and each method that takes a label goes through
 * with_window, which turns an unknown label into an error. The web context is created with the
 * first window, at which point the own-origin scheme, the extension directory and the download
 * saver are attached to it. Window and tray callbacks arrive through the WindowOwner and TrayOwner
 * overrides and go to the BackendEvents given to run; while none is set, they are dropped.
 */
#include "shell/gtk/gtk_backend.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <type_traits>

#include "shell/context/window_settings.h"
#include "shell/gtk/frame_origin.h"
#include "shell/gtk/page_bridge.h"
#include "shell/gtk/web_data_folders.h"
#include "shell/gtk/window_icon.h"

namespace qv::shell::gtk {
namespace {

std::string no_window(std::string_view label) {
  return "no window labelled " + std::string(label);
}

}  // namespace

Result<std::unique_ptr<GtkBackend>> GtkBackend::create(const std::filesystem::path& extension_dir) {
  // Without a display this returns an error instead of letting GTK abort; the constructor is
  // private, hence the plain new.
  if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open the display");
  return std::unique_ptr<GtkBackend>(new GtkBackend(extension_dir));
}

GtkBackend::GtkBackend(const std::filesystem::path& extension_dir)
    : loop_thread_(std::this_thread::get_id()), extension_dir_(extension_dir) {
  // Reads events_ at each request, so an asset asked for before run or after destruction gets no
  // answer.
  assets_ = [this](std::string_view path) -> std::optional<BackendEvents::Asset> {
    if (!events_) return std::nullopt;
    return events_->serve_own_origin(path);
  };
  end_requests_ = std::make_unique<EndRequests>(EndRequests::Hooks{[this] {
    if (events_) events_->on_end_requested();
  }});
}

// Later calls return the same context; the identifier is empty when no events object has been
// given yet.
WebKitWebContext* GtkBackend::web_context() {
  if (context_) return context_.get();
  const std::string identifier = events_ ? events_->app_identifier() : std::string();
  const GObjectRef<WebKitWebsiteDataManager> data = data_manager_for(identifier);
  context_ = GObjectRef<WebKitWebContext>::adopt(
      webkit_web_context_new_with_website_data_manager(data.get()));
  // Must come before the first web view: web processes load the extension when they start.
  webkit_web_context_set_web_extensions_directory(context_.get(), extension_dir_.c_str());
  register_own_origin_scheme(context_.get(), &assets_);
  // Maps a web view to the download bar of the window that holds it by scanning windows_; a view
  // that belongs to no window gets an empty ViewWindow.
  downloads_ = std::make_unique<DownloadSaver>(context_.get(), [this](WebKitWebView* view) {
    for (const auto& [label, window] : windows_) {
      if (window->web_view() == view) {
        return DownloadSaver::ViewWindow{&window->download_bar(), &window->download_presses()};
      }
    }
    return DownloadSaver::ViewWindow{};
  });
  return context_.get();
}

GtkBackend::~GtkBackend() {
  // The idle callback uses `this`, so it is removed before anything else goes.
  if (ready_source_) g_source_remove(ready_source_);
  events_ = nullptr;  // nothing is reported while the native objects go
  end_requests_.reset();
  windows_.clear();
  downloads_.reset();  // after the windows: their bars are gone, so nothing is told
  trays_.clear();
}

int GtkBackend::run(BackendEvents& events) {
  // If quit was called before run, the loop never starts and the stored code is returned.
  events_ = &events;
  if (quit_requested_) return exit_code_;
  // The ready step is queued once, even if run is entered again.
  if (!ready_reported_) {
    ready_source_ = g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer self) -> gboolean {
          auto* backend = static_cast<GtkBackend*>(self);
          backend->ready_source_ = 0;
          backend->ready_reported_ = true;
          if (backend->events_) backend->events_->on_loop_ready();
          backend->tasks_.release();  // what was posted so far runs after the ready step
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
  }
  loop_ = g_main_loop_new(nullptr, FALSE);
  if (!quit_requested_) g_main_loop_run(loop_);
  g_main_loop_unref(loop_);
  loop_ = nullptr;
  if (EndRequests::display_lost()) {
    // Every clean-up from here on (the windows, GTK's own at exit) would touch the dead
    // connection; the application has done its part.
    std::fflush(stdout);
    std::fflush(stderr);
    // _Exit skips destructors and exit handlers, which is why the streams are flushed by hand
    // first.
    std::_Exit(exit_code_);
  }
  return exit_code_;
}

void GtkBackend::quit(int code) {
  exit_code_ = code;
  quit_requested_ = true;
  // Tasks not yet run are discarded; with no loop running, a later run returns at once.
  tasks_.drop_pending();
  if (loop_) g_main_loop_quit(loop_);
}

void GtkBackend::post(std::function<void()> task) {
  tasks_.post(std::move(task));
}

Result<void> GtkBackend::create_window(const shell::context::WindowSettings& settings,
                                       std::string url) {
  // Labels must be non-empty and unique, since they key windows_.
  if (settings.label.empty()) return fail("a window needs a label");
  if (windows_.count(settings.label))
    return fail("a window labelled " + settings.label + " already exists");
  // The first window creates the web context through web_context().
  auto window = std::make_unique<NativeWindow>(static_cast<WindowOwner&>(*this), web_context(),
                                               settings, resolve_window_url(url));
  // The icon is applied only when the events object supplies a default.
  if (auto icon = events_ ? events_->default_window_icon() : std::nullopt) {
    set_window_icon(window->gtk_window(), *icon);
  }
  windows_.emplace(settings.label, std::move(window));
  return {};
}

bool GtkBackend::has_window(std::string_view label) const {
  return native_window(label) != nullptr;
}

NativeWindow* GtkBackend::native_window(std::string_view label) const {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

// A void action becomes an empty Result<void>; otherwise the action's own Result is passed
// through, as with set_window_size.
template <class Act>
auto GtkBackend::with_window(std::string_view label, Act act) const {
  using Returned = std::invoke_result_t<Act, NativeWindow&>;
  using Out = std::conditional_t<std::is_void_v<Returned>, Result<void>, Returned>;
  NativeWindow* window = native_window(label);
  if (window == nullptr) return Out(fail(no_window(label)));
  if constexpr (std::is_void_v<Returned>) {
    act(*window);
    return Out();
  } else {
    return act(*window);
  }
}

// Linear search; trays are few and are never removed.
NotificationAreaIcon* GtkBackend::notification_area_icon(std::string_view id) const {
  for (const auto& tray : trays_) {
    if (tray->id() == id) return tray.get();
  }
  return nullptr;
}

TrayIcon* GtkBackend::tray_icon(std::string_view id) const {
  NotificationAreaIcon* icon = notification_area_icon(id);
  return icon ? icon->xembed_icon() : nullptr;
}

Result<void> GtkBackend::show_window(std::string_view label) {
  return with_window(label, [](NativeWindow& w) { w.show(); });
}

Result<void> GtkBackend::hide_window(std::string_view label) {
  return with_window(label, [](NativeWindow& w) { w.hide(); });
}

Result<void> GtkBackend::focus_window(std::string_view label) {
  return with_window(label, [](NativeWindow& w) { w.focus(); });
}

Result<void> GtkBackend::set_window_title(std::string_view label, std::string_view title) {
  return with_window(label, [title](NativeWindow& w) { w.set_title(title); });
}

Result<void> GtkBackend::eval_script(std::string_view label, std::string_view script) {
  return with_window(label, [script](NativeWindow& w) { w.eval_script(script); });
}

Result<void> GtkBackend::load_url(std::string_view label, std::string_view url) {
  return with_window(label, [url](NativeWindow& w) { w.load_uri(url); });
}

Result<void> GtkBackend::destroy_window(std::string_view label) {
  auto it = windows_.find(label);
  if (it == windows_.end()) return fail(no_window(label));
  destroy_native(it);
  return {};
}

void GtkBackend::destroy_native(
    std::map<std::string, std::unique_ptr<NativeWindow>, std::less<>>::iterator it) {
  // The label is copied because erasing the entry destroys the key that the posted task needs.
  const std::string label = it->first;
  std::unique_ptr<NativeWindow> window = std::move(it->second);
  // Erased before destruction, so a lookup by label during the window's teardown finds nothing.
  windows_.erase(it);
  window.reset();
  // The X server has destroyed the window once this returns: others see it gone too.
  gdk_display_sync(gdk_display_get_default());
  // Delivered from the loop, not from inside whatever handler asked for the destruction.
  tasks_.post([this, label] {
    WindowEvent event{};
    event.kind = WindowEvent::Kind::Destroyed;
    if (events_) events_->on_window_event(label, event);
  });
}

Result<void> GtkBackend::set_window_size(std::string_view label, double width, double height) {
  return with_window(label, [=](NativeWindow& w) { return w.set_size(width, height); });
}

Result<void> GtkBackend::set_window_position(std::string_view label, double x, double y) {
  return with_window(label, [=](NativeWindow& w) { return w.set_position(x, y); });
}

Result<Backend::WindowState> GtkBackend::window_state(std::string_view label) const {
  return with_window(label, [](NativeWindow& w) -> Result<WindowState> { return w.state(); });
}

Result<WindowGeometry> GtkBackend::work_area(std::string_view label) const {
  return with_window(label, [](NativeWindow& w) { return w.work_area(); });
}

Result<std::string> GtkBackend::create_tray(const TrayBuilder& builder) {
  // Trays are never removed, so the count names the next one.
  std::string id = "tray-" + std::to_string(trays_.size() + 1);
  // Named after the application, as its window is.
  StatusNotifierItem::Identity identity;
  identity.item_id = events_ ? events_->app_identifier() : "";
  if (identity.item_id.empty()) identity.item_id = g_get_prgname() ? g_get_prgname() : "";
  // The first tray uses the bare identifier; the second gets "-2" appended, and so on.
  if (trays_.size() > 0) identity.item_id += "-" + std::to_string(trays_.size() + 1);
  // The title comes from the first window in label order, or the application name when that is
  // empty.
  identity.title = windows_.empty() ? "" : windows_.begin()->second->state().title;
  if (identity.title.empty()) identity.title = g_get_application_name();
  trays_.push_back(std::make_unique<NotificationAreaIcon>(static_cast<TrayOwner&>(*this), id,
                                                          builder, std::move(identity)));
  return id;
}

bool GtkBackend::tray_reachable() const {
  for (const auto& tray : trays_) {
    if (tray->reachable()) return true;
  }
  return false;
}

void GtkBackend::window_close_requested(const std::string& label) {
  if (!events_) return;
  // A false answer keeps the window open.
  if (!events_->on_close_requested(label)) return;
  // A handler may have destroyed the window already.
  auto it = windows_.find(label);
  if (it != windows_.end()) destroy_native(it);
}

void GtkBackend::window_event(const std::string& label, const WindowEvent& event) {
  if (events_) events_->on_window_event(label, event);
}

void GtkBackend::window_page_load(const std::string& label, PageLoadEvent::Stage stage,
                                  const std::string& uri, bool engine_error_page) {
  if (!events_) return;
  // Each load reports whether its address lies in the shell's own origin.
  events_->on_page_load(
      label, {uri, is_own_origin(uri, kOwnOriginScheme, kOwnOriginHost), stage, engine_error_page});
}

void GtkBackend::window_engine_ended(const std::string& label, EngineProcessEnd how) {
  // Reported from the loop, once WebKit has left the signal.
  post([this, label, how] {
    // The window may have been destroyed before the task runs; then nothing is reported.
    if (events_ && windows_.find(label) != windows_.end())
      events_->on_engine_process_ended(label, how);
  });
}

bool GtkBackend::window_page_message(const std::string& label, WebKitUserMessage* message) {
  if (!events_) return false;
  // Copied into the check so that the lambda does not hold `this`.
  const std::thread::id loop_thread = loop_thread_;
  BridgeTarget target{events_, label, tasks_.poster(),
                      [loop_thread] { return std::this_thread::get_id() == loop_thread; }};
  return handle_bridge_message(message, target);
}

void GtkBackend::tray_menu_chosen(const std::string& item_id) {
  if (events_) events_->on_menu_event(MenuEvent{item_id});
}

void GtkBackend::tray_icon_event(const std::string& tray_id, const TrayIconEvent& event) {
  if (events_) events_->on_tray_icon_event(tray_id, event);
}

Result<std::filesystem::path> find_web_extension_dir() {
  namespace fs = std::filesystem;
  // Searched in order: the executable's folder, lib/quorvantelios/web-extensions beside its
  // parent, then the build folder.
  std::vector<fs::path> candidates;
  std::error_code error;
  // If /proc/self/exe cannot be read, only the build folder is tried.
  const fs::path exe = fs::read_symlink("/proc/self/exe", error);
  if (!error) {
    candidates.push_back(exe.parent_path() / "web-extensions");
    candidates.push_back(exe.parent_path().parent_path() / "lib" / "quorvantelios" /
                         "web-extensions");
  }
  candidates.emplace_back(QV_GTK_WEB_EXTENSION_BUILD_DIR);
  for (const fs::path& dir : candidates) {
    // The error_code overload reports a missing file as false rather than throwing.
    if (fs::is_regular_file(dir / QV_GTK_WEB_EXTENSION_FILE, error)) return dir;
  }
  return fail(std::string("the web-process extension ") + QV_GTK_WEB_EXTENSION_FILE +
              " was found neither beside the executable nor in the build tree");
}

}  // namespace qv::shell::gtk
