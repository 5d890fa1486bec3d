#include "shell/win32/win32_backend.h"

#include <objbase.h>

#include <type_traits>
#include <utility>

#include "platform/fatal_notice.h"
#include "shell/context/window_settings.h"
#include "shell/win32/dpi.h"

namespace qv::shell::win32 {

namespace {

std::string no_window(std::string_view label) {
  return "no window labelled " + std::string(label);
}

}  // namespace

// The loop thread's single-threaded COM apartment: the web engine's objects live in it, and
// every one of its callbacks arrives through this thread's message loop.
class Win32Backend::ComApartment {
 public:
  static Result<std::unique_ptr<ComApartment>> enter() {
    const HRESULT result = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(result)) {
      return fail("cannot enter a single-threaded COM apartment (HRESULT " +
                  std::to_string(static_cast<unsigned long>(result)) + ")");
    }
    return std::unique_ptr<ComApartment>(new ComApartment());
  }
  ~ComApartment() { ::CoUninitialize(); }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  ComApartment() = default;
};

Result<std::unique_ptr<Win32Backend>> Win32Backend::create(std::unique_ptr<WebEngine> engine) {
  become_dpi_aware();  // before the first window
  auto apartment = ComApartment::enter();
  if (!apartment) return Unexpected{apartment.error()};
  auto tasks = PostedTasks::create();
  if (!tasks) return Unexpected{tasks.error()};
  return std::unique_ptr<Win32Backend>(
      new Win32Backend(std::move(apartment).value(), std::move(tasks).value(), std::move(engine)));
}

Win32Backend::Win32Backend(std::unique_ptr<ComApartment> apartment,
                           std::unique_ptr<PostedTasks> tasks, std::unique_ptr<WebEngine> engine)
    : loop_thread_(std::this_thread::get_id()),
      apartment_(std::move(apartment)),
      tasks_(std::move(tasks)),
      engine_(std::move(engine)) {}

Win32Backend::~Win32Backend() {
  events_ = nullptr;  // nothing is reported while the native objects go
  tasks_->stop();
  windows_.clear();
  trays_.clear();
  engine_.reset();
  tasks_.reset();
}

int Win32Backend::run(BackendEvents& events) {
  events_ = &events;
  if (!quit_requested_ && !ready_reported_) {
    ready_reported_ = true;
    events.on_loop_ready();
    tasks_->release();  // what was posted so far runs after the ready step
  }
  MSG message{};
  while (!quit_requested_) {
    const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
    if (got == 0 || got == -1) break;  // WM_QUIT, or a broken message queue
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  // The thread's quit mark of our quit() is ours: left behind, it would end the next loop that
  // this thread runs (a dialog's, or another backend's) at once.
  while (::PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
  return exit_code_;
}

void Win32Backend::quit(int code) {
  exit_code_ = code;
  quit_requested_ = true;
  tasks_->stop();
  // Also ends a modal loop (a menu, a dialog) that runs on the loop thread right now.
  ::PostQuitMessage(code);
}

void Win32Backend::post(std::function<void()> task) {
  tasks_->post(std::move(task));
}

Result<void> Win32Backend::create_window(const shell::context::WindowSettings& settings,
                                         std::string url) {
  if (settings.label.empty()) return fail("a window needs a label");
  if (windows_.count(settings.label))
    return fail("a window labelled " + settings.label + " already exists");
  std::optional<Image> icon;
  if (events_) icon = events_->default_window_icon();
  auto native = NativeWindow::create(static_cast<WindowOwner&>(*this), settings, icon);
  if (!native) return Unexpected{native.error()};
  NativeWindow& window = **native;
  windows_.emplace(settings.label, Window{std::move(native).value(), url});
  if (engine_) add_web_view(settings, window, std::move(url));
  return {};
}

void Win32Backend::add_web_view(const shell::context::WindowSettings& settings,
                                NativeWindow& window, std::string url) {
  window.set_content(
      std::make_unique<WebView>(static_cast<WebViewHost&>(*this), settings, std::move(url)));
  const std::string identifier = events_ ? events_->app_identifier() : std::string();
  auto folder = engine_user_data_folder(identifier.empty() ? "quorvantelios" : identifier);
  if (!folder) {
    engine_failed(folder.error().message);
    return;
  }
  engine_->when_ready(
      *folder,
      [this, label = settings.label](ComRef<ICoreWebView2Environment> environment) {
        NativeWindow* native = native_window(label);
        auto* view = native ? dynamic_cast<WebView*>(native->content()) : nullptr;
        if (view && native->handle()) view->attach(std::move(environment), native->handle());
      },
      [this](const std::string& why) { engine_failed(why); });
}

void Win32Backend::engine_failed(const std::string& why, std::string_view what) {
  if (quit_requested_ || std::exchange(engine_failure_reported_, true)) return;  // told once
  // Windows without their pages are of no use: the same end as a shell that cannot be built,
  // told the same way (standard error and the message box).
  const std::string message = "the web engine " + std::string(what) + ": " + why;
  if (events_ != nullptr) {
    events_->on_fatal_failure(message);
  } else {
    platform::report_fatal("Error", message + "\n");  // no application to name it
  }
  quit(101);
}

bool Win32Backend::has_window(std::string_view label) const {
  return native_window(label) != nullptr;
}

NativeWindow* Win32Backend::native_window(std::string_view label) const {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.native.get();
}

Result<std::string> Win32Backend::start_url(std::string_view label) const {
  auto it = windows_.find(label);
  if (it == windows_.end()) return fail(no_window(label));
  return it->second.start_url;
}

TrayIcon* Win32Backend::tray_icon(std::string_view id) const {
  for (const auto& tray : trays_) {
    if (tray->id() == id) return tray.get();
  }
  return nullptr;
}

template <class Act>
auto Win32Backend::with_window(std::string_view label, Act act) const {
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

Result<void> Win32Backend::show_window(std::string_view label) {
  return with_window(label, [](NativeWindow& w) { w.show(); });
}

Result<void> Win32Backend::hide_window(std::string_view label) {
  return with_window(label, [](NativeWindow& w) { w.hide(); });
}

Result<void> Win32Backend::focus_window(std::string_view label) {
  return with_window(label, [](NativeWindow& w) { w.focus(); });
}

Result<void> Win32Backend::set_window_title(std::string_view label, std::string_view title) {
  return with_window(label, [title](NativeWindow& w) { w.set_title(title); });
}

Result<void> Win32Backend::eval_script(std::string_view label, std::string_view script) {
  return with_window(label, [script](NativeWindow& w) { return w.eval_script(script); });
}

Result<void> Win32Backend::load_url(std::string_view label, std::string_view url) {
  NativeWindow* native = native_window(label);
  if (native == nullptr) return fail(no_window(label));
  auto* view = dynamic_cast<WebView*>(native->content());
  if (view == nullptr) return fail("window " + std::string(label) + " shows no web view");
  if (view->engine_gone()) return restart_web_view(std::string(label), std::string(url));
  return view->navigate(url);
}

namespace {
constexpr std::string_view kRestartFailed = "could not start again after its main process ended";
}  // namespace

Result<void> Win32Backend::restart_web_view(const std::string& label, std::string url) {
  auto* view = dynamic_cast<WebView*>(native_window(label)->content());
  const std::string identifier = events_ ? events_->app_identifier() : std::string();
  auto folder = engine_user_data_folder(identifier.empty() ? "quorvantelios" : identifier);
  if (!folder) {
    engine_failed(folder.error().message, kRestartFailed);
    return fail(folder.error().message);
  }
  engine_->start_again(
      view->environment().get(), *folder,
      [this, label, url = std::move(url)](ComRef<ICoreWebView2Environment> environment) {
        NativeWindow* native = native_window(label);
        auto* again = native ? dynamic_cast<WebView*>(native->content()) : nullptr;
        if (again && native->handle())
          again->start_again(std::move(environment), native->handle(), url);
      },
      [this](const std::string& why) { engine_failed(why, kRestartFailed); });
  return {};
}

Result<void> Win32Backend::destroy_window(std::string_view label) {
  auto it = windows_.find(label);
  if (it == windows_.end()) return fail(no_window(label));
  destroy_native(it);
  return {};
}

void Win32Backend::destroy_native(Windows::iterator it) {
  const std::string label = it->first;
  Window window = std::move(it->second);
  windows_.erase(it);
  window.native.reset();  // DestroyWindow: the window is gone for everyone once this returns
  report_destroyed_later(label);
}

void Win32Backend::report_destroyed_later(const std::string& label) {
  // Delivered from the loop, not from inside whatever handler asked for the destruction.
  tasks_->post([this, label] {
    WindowEvent event{};
    event.kind = WindowEvent::Kind::Destroyed;
    if (events_) events_->on_window_event(label, event);
  });
}

Result<void> Win32Backend::set_window_size(std::string_view label, double width, double height) {
  return with_window(label, [=](NativeWindow& w) { return w.set_size(width, height); });
}

Result<void> Win32Backend::set_window_position(std::string_view label, double x, double y) {
  return with_window(label, [=](NativeWindow& w) { return w.set_position(x, y); });
}

Result<Backend::WindowState> Win32Backend::window_state(std::string_view label) const {
  return with_window(label, [](NativeWindow& w) -> Result<WindowState> { return w.state(); });
}

Result<WindowGeometry> Win32Backend::work_area(std::string_view label) const {
  return with_window(label, [](NativeWindow& w) -> Result<WindowGeometry> {
    if (w.handle() == nullptr) return fail("window " + w.label() + " is gone");
    return w.work_area();
  });
}

Result<std::string> Win32Backend::create_tray(const TrayBuilder& builder) {
  // Trays are never removed, so the count names the next one.
  std::string id = "tray-" + std::to_string(trays_.size() + 1);
  auto tray = TrayIcon::create(static_cast<TrayOwner&>(*this), id, builder);
  if (!tray) return Unexpected{tray.error()};
  trays_.push_back(std::move(tray).value());
  return id;
}

void Win32Backend::window_close_requested(const std::string& label) {
  if (!events_) return;
  if (!events_->on_close_requested(label)) return;
  // A handler may have destroyed the window already.
  auto it = windows_.find(label);
  if (it != windows_.end()) destroy_native(it);
}

void Win32Backend::window_event(const std::string& label, const WindowEvent& event) {
  if (events_) events_->on_window_event(label, event);
}

void Win32Backend::window_destroyed(const std::string& label) {
  // Called from inside the window's own procedure: the object goes later, from the loop.
  tasks_->post([this, label] {
    auto it = windows_.find(label);
    if (it != windows_.end() && it->second.native->handle() == nullptr) windows_.erase(it);
  });
  report_destroyed_later(label);
}

void Win32Backend::session_ending() {
  if (events_ == nullptr || quit_requested_) return;
  events_->on_end_requested();
  // Every top-level window hears of the end; the first one carries it out, here, since the
  // system may end the process once the message is answered. The application's end (the
  // server's stop, the exit request) arrives through this thread's queue.
  MSG message{};
  while (!quit_requested_) {
    const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
    if (got == 0 || got == -1) break;
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
}

void Win32Backend::tray_menu_chosen(const std::string& item_id) {
  if (events_) events_->on_menu_event(MenuEvent{item_id});
}

void Win32Backend::tray_icon_event(const std::string& tray_id, const TrayIconEvent& event) {
  if (events_) events_->on_tray_icon_event(tray_id, event);
}

}  // namespace qv::shell::win32
