#pragma once
// The desktop shell's application API: what the launcher builds on. Platform-neutral; no GUI
// toolkit appears here. A backend (GTK, Windows, headless for tests) carries it out, see
// backend.h.
//
// Threads: the event loop runs on the thread that calls run_app (the main thread). A window
// operation made on that thread takes effect before it returns; made from any other thread it is
// posted to the loop and carried out later, in the order posted (the call then returns success
// as soon as it is queued). Handlers, the setup step and plugin commands run on the loop thread.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/result.h"
#include "shell/acl/command_plugin.h"
#include "shell/common/image.h"

namespace qv::shell::context {
struct AppContext;
}

namespace qv::shell {

class Runtime;  // the running application's shared state; internal to the shell
class Backend;

// A handle of the running application. Cheap to copy, may be moved to and used from any thread.
class AppHandle {
 public:
  explicit AppHandle(std::shared_ptr<Runtime> rt) : rt_(std::move(rt)) {}
  Runtime& runtime() const { return *rt_; }
  const std::shared_ptr<Runtime>& shared() const { return rt_; }

 private:
  std::shared_ptr<Runtime> rt_;
};

// The application object, on the loop thread (setup step, handlers).
class App {
 public:
  explicit App(AppHandle h) : handle_(std::move(h)) {}
  const AppHandle& handle() const { return handle_; }

 private:
  AppHandle handle_;
};

// A window found by its label. Holds the label only: operations on a window that no longer
// exists fail (their results are ignored by the launcher).
class WebviewWindow {
 public:
  WebviewWindow(AppHandle app, std::string label)
      : app_(std::move(app)), label_(std::move(label)) {}
  const std::string& label() const { return label_; }
  const AppHandle& app() const { return app_; }

 private:
  AppHandle app_;
  std::string label_;
};

// ---- window events ---------------------------------------------------------------------------

// The reply object of a close request. Unanswered, the shell closes and destroys the window once
// every handler has returned.
class CloseRequest {
 public:
  void prevent_close() { prevented_ = true; }
  bool prevented() const { return prevented_; }

 private:
  bool prevented_ = false;
};

enum class DragDropKind { Enter, Over, Drop, Leave };

struct WindowEvent {
  enum class Kind {
    Resized,
    Moved,
    CloseRequested,
    Destroyed,
    Focused,
    ScaleFactorChanged,
    DragDrop,
    ThemeChanged
  };
  Kind kind = Kind::Resized;
  CloseRequest* close_request = nullptr;         // set for CloseRequested only; lent for the call
  DragDropKind drag_drop = DragDropKind::Enter;  // for DragDrop
  bool focused = false;                          // for Focused
};

using WindowEventHandler = void (*)(const WebviewWindow& window, const WindowEvent& event);

// Page loads of a window's main frame, for the launcher's "try again" logic and its watch of the
// server's page. A load is reported when its document commits (the engine shows it from then
// on), or when it fails, and then when it has finished. A failed load is one the engine could
// not carry out (no connection, a broken answer); a load that a newer one or a stop cancels,
// and one that becomes a download, is none. After a failure the engine shows an error page of
// its own, whose commit is marked `engine_error_page`; the failure is reported once that page
// is there, so that a handler may replace it.
struct PageLoadEvent {
  enum class Stage { Committed, Failed, Finished };
  std::string url;          // the address of the load
  bool own_origin = false;  // the page is served by the shell itself (embedded assets)
  Stage stage = Stage::Finished;
  bool engine_error_page = false;  // Committed: the document is the engine's error page
  // The load brought back what the window showed after its web engine's process had ended: no
  // user asked for it.
  bool restored = false;
};
using PageLoadHandler = void (*)(const WebviewWindow& window, const PageLoadEvent& event);

// ---- menus and tray --------------------------------------------------------------------------

struct MenuEvent {
  std::string id;
};
using MenuEventHandler = void (*)(const AppHandle& app, const MenuEvent& event);

struct MenuItem {
  std::string id;
  std::string label;
  bool enabled = true;
};
struct Menu {
  std::vector<MenuItem> items;
};

enum class MouseButton { Left, Right, Middle };
enum class MouseButtonState { Up, Down };
struct TrayRect {
  double x = 0, y = 0, width = 0, height = 0;
};
struct TrayIconEvent {
  enum class Type { Click, DoubleClick, Enter, Move, Leave };
  Type type = Type::Click;
  std::string id;
  double x = 0, y = 0;  // pointer position on the screen
  TrayRect rect;
  MouseButton button = MouseButton::Left;                // Click, DoubleClick
  MouseButtonState button_state = MouseButtonState::Up;  // Click
};

// A notification-area icon, lent to its handler for the call; carries its application.
class TrayHandle {
 public:
  TrayHandle(AppHandle app, std::string id) : app_(std::move(app)), id_(std::move(id)) {}
  const AppHandle& app_handle() const { return app_; }
  const std::string& id() const { return id_; }

 private:
  AppHandle app_;
  std::string id_;
};
using TrayIconEventHandler = void (*)(const TrayHandle& tray, const TrayIconEvent& event);

struct TrayBuilder {
  std::optional<Image> image;
  std::optional<Menu> menu;
  bool menu_on_left_click = true;
  MenuEventHandler on_menu_event = nullptr;
  TrayIconEventHandler on_icon_event = nullptr;
  std::optional<std::string> tooltip;
  std::optional<std::string> title;
};

// ---- application builder ---------------------------------------------------------------------

using SetupHook = Result<void> (*)(App& app);

// Start-at-login plugin: its commands enable, disable and is_enabled manage an entry that starts
// the executable with `args`.
enum class LauncherKind { AppleScript, LaunchAgent };
std::unique_ptr<acl::CommandPlugin> make_autostart_plugin(LauncherKind kind,
                                                          std::vector<std::string> args);

// The session or the system asks the application to end: a termination signal (SIGTERM, SIGINT,
// SIGHUP), the loss of the display connection, or the end of the user's session. Runs on the
// loop thread, once per request.
using EndRequestHandler = void (*)(const AppHandle& app);

// The script that writes the page shown when a window's web engine fails again right after it
// was brought back (a document written over the start page). Runs on the loop thread.
using EngineFailurePage = std::string (*)(const App& app);

struct AppBuilder {
  std::vector<std::shared_ptr<acl::CommandPlugin>> plugins;
  SetupHook setup = nullptr;  // nullptr: the default setup step, which does nothing
  std::vector<WindowEventHandler> window_event_handlers;
  std::vector<PageLoadHandler> page_load_handlers;
  // nullptr: the loop ends with exit code 0, as after exit_app.
  EndRequestHandler end_request_handler = nullptr;
  // nullptr: the start page is loaded again with nothing written over it.
  EngineFailurePage engine_failure_page = nullptr;
};

AppBuilder new_app_builder();
// Removes a registered plugin of the same name, then appends this one.
void add_plugin(AppBuilder& builder, std::unique_ptr<acl::CommandPlugin> plugin);
void set_setup_hook(AppBuilder& builder, SetupHook hook);
void add_window_event_handler(AppBuilder& builder, WindowEventHandler handler);
void add_page_load_handler(AppBuilder& builder, PageLoadHandler handler);
void set_end_request_handler(AppBuilder& builder, EndRequestHandler handler);
void set_engine_failure_page(AppBuilder& builder, EngineFailurePage page);

// The built application, owning the context and the backend. Built on the main thread.
class BuiltApp {
 public:
  explicit BuiltApp(std::shared_ptr<Runtime> rt) : rt_(std::move(rt)) {}
  const std::shared_ptr<Runtime>& runtime() const { return rt_; }

 private:
  std::shared_ptr<Runtime> rt_;
};
// Registers the shell's plugins (app, event, image, menu, path, resources, tray, webview,
// window), then the builder's; a builder plugin replaces a shell plugin of the same name.
Result<std::unique_ptr<BuiltApp>> build_app(AppBuilder builder, shell::context::AppContext context,
                                            std::unique_ptr<Backend> backend);
// A handle before the loop runs, e.g. for a thread that posts requests from the start.
AppHandle get_app_handle(const BuiltApp& app);
// The backend this build of the shell uses on this platform (GTK on Linux, Win32 on Windows).
Result<std::unique_ptr<Backend>> make_platform_backend();
// Has fatal failures shown in this platform's own notice as well as on standard error: the
// Windows message box, the GTK error dialog on Linux where a display can be opened. Called first
// thing by the program, before anything can fail.
void use_platform_fatal_notice();
// Runs the event loop on the calling thread and ends the process with the loop's exit code.
// When the loop is ready the shell creates every configured window whose `create` is on, then
// runs the setup step once; a setup error is printed to stderr and ends the loop with 101.
[[noreturn]] void run_app(std::unique_ptr<BuiltApp> app);
// For tests: runs the loop and returns its exit code instead of ending the process.
int run_app_returning(std::unique_ptr<BuiltApp> app);

// ---- operations ------------------------------------------------------------------------------

AppHandle get_app_handle(const App& app);
std::optional<WebviewWindow> get_webview_window(const App& app, std::string_view label);
std::optional<WebviewWindow> get_webview_window(const AppHandle& app, std::string_view label);
Result<void> show_window(const WebviewWindow& window);
Result<void> hide_window(const WebviewWindow& window);
Result<void> focus_window(const WebviewWindow& window);
Result<void> set_window_title(const WebviewWindow& window, std::string_view title);
Result<void> eval_script(const WebviewWindow& window, std::string script);
// Runs `script`, which writes a document over the page the window shows, and keeps it: when the
// web engine's process ends, the page is loaded again and the script written over it again.
Result<void> write_page(const WebviewWindow& window, std::string script);
// Loads the shell's own page at `path` (an embedded asset, "index.html") in the window, as a new
// navigation that replaces whatever the window shows or is loading.
Result<void> load_own_page(const WebviewWindow& window, std::string_view path);
// Posts a request to end the event loop with `code` and returns at once. When it is carried out
// every window is hidden (not destroyed) and the loop ends; later exit requests are ignored.
void exit_app(const AppHandle& app, int code);

Result<MenuItem> make_menu_item(const App& app, std::string id, std::string label, bool enabled);
Result<Menu> make_menu(const App& app, std::vector<MenuItem> items);
TrayBuilder new_tray_builder();
void set_tray_image(TrayBuilder& builder, Image image);
void set_tray_menu(TrayBuilder& builder, Menu menu);
void set_tray_menu_on_left_click(TrayBuilder& builder, bool on);
void set_tray_menu_event_handler(TrayBuilder& builder, MenuEventHandler handler);
void set_tray_icon_event_handler(TrayBuilder& builder, TrayIconEventHandler handler);
// The icon stands in the notification area at once and for the life of the application.
Result<TrayHandle> build_tray_icon(TrayBuilder builder, const App& app);
// Whether the user can reach one of the application's tray icons now: some desktops show none
// (no notification-area host), and then a hidden window could never be brought back.
// Loop thread only; elsewhere the answer is false.
bool tray_is_reachable(const AppHandle& app);

// The context's default window icon, or nothing.
std::optional<Image> get_default_window_icon(const App& app);
// The folder of the executable.
Result<std::filesystem::path> resolve_resource_dir(const App& app);
// The per-user folder for the application's logs (under the identifier).
Result<std::filesystem::path> resolve_app_log_dir(const App& app);
std::string package_version(const App& app);

// The process's command-line arguments, the program name first: those handed to
// set_command_line, else what the operating system reports for the process.
std::vector<std::string> command_line_args();
// Called by main with its arguments, before anything reads them.
void set_command_line(int argc, const char* const* argv);

// Starts a detached-able thread with the default stack size; an error when the system refuses.
Result<std::thread> spawn_thread(std::function<void()> body);

}  // namespace qv::shell
