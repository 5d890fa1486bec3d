// A stand-in for the launcher on the Win32 backend, for the desktop test: the backend alone,
// without the launcher's server start-up, so that a failure seen with the launcher and not here
// points at the launcher. Window "main" from the application's settings with the versioned
// title, and a tray icon whose menu and left click act as the launcher's do ("open" and a left
// click show and focus the window, "quit" ends the loop with 0, a close request hides the
// window). With QV_PROBE_LOG set it writes what it receives, one line each, to that file.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "config/window_settings.h"
#include "shell/win32/win32_backend.h"

namespace {

using namespace qv::shell;

class StandInLauncher : public BackendEvents {
 public:
  StandInLauncher(win32::Win32Backend& backend, const char* log_path) : backend_(backend) {
    if (log_path != nullptr) log_.open(log_path, std::ios::app);
  }

  void on_loop_ready() override {
    auto created = backend_.create_window(qv::config::main_window_settings(),
                                          backend_.own_origin_url("index.html"));
    if (!created) return fail(created.error().message);
    (void)backend_.set_window_title("main", "Quorvantelios \u2014 GST Billing (v0.1.28)");
    TrayBuilder tray;
    tray.menu = Menu{{{"open", "Open Quorvantelios", true}, {"quit", "Quit", true}}};
    tray.menu_on_left_click = false;
    auto id = backend_.create_tray(tray);
    if (!id) return fail(id.error().message);
    note("ready");
  }
  bool on_close_requested(std::string_view label) override {
    note("close " + std::string(label));
    (void)backend_.hide_window(label);
    return false;
  }
  void on_window_event(std::string_view, const WindowEvent&) override {}
  void on_page_load_finished(std::string_view, const PageLoadEvent&) override {}
  void on_menu_event(const MenuEvent& event) override {
    note("menu " + event.id);
    if (event.id == "open") reveal();
    if (event.id == "quit") backend_.quit(0);
  }
  void on_tray_icon_event(std::string_view, const TrayIconEvent& event) override {
    if (event.type != TrayIconEvent::Type::Click) return;
    note(std::string("click ") + (event.button == MouseButton::Left ? "left" : "other") +
         (event.button_state == MouseButtonState::Up ? " up" : " down"));
    if (event.button == MouseButton::Left && event.button_state == MouseButtonState::Up) reveal();
  }
  void on_page_message(const PageMessage&, std::function<void(PageReply)>) override {}
  std::optional<Asset> serve_own_origin(std::string_view) override { return std::nullopt; }

 private:
  void reveal() {
    (void)backend_.show_window("main");
    (void)backend_.focus_window("main");
  }
  void fail(const std::string& message) {
    note("error " + message);
    backend_.quit(101);
  }
  void note(const std::string& line) {
    if (log_.is_open()) log_ << line << std::endl;
  }

  win32::Win32Backend& backend_;
  std::ofstream log_;
};

}  // namespace

// The arguments are the launcher's ("--hidden"); the stand-in never shows the window itself.
int main() {
  auto backend = win32::Win32Backend::create();
  if (!backend) {
    std::fprintf(stderr, "%s\n", backend.error().message.c_str());
    return 101;
  }
  StandInLauncher launcher(**backend, std::getenv("QV_PROBE_LOG"));
  return (*backend)->run(launcher);
}
