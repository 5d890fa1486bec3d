#pragma once
// What the desktop tests of the GTK backend share: a recording BackendEvents driver that plays
// the core's part (own-origin pages, a stand-in command check), a loop pump with deadlines, X
// queries over a connection of the test's own, the remote test server, and screenshots.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "shell/backend.h"
#include "shell/gtk/gtk_backend.h"

struct _XDisplay;  // Xlib's Display; its header stays out of here (its macros clash with gtest)

namespace qv::shell::gtk::testing {

// A report a test page sent with the command "test_report".
struct PageReport {
  std::string name;
  nlohmann::json outcome;
  PageMessage message;
};

class RecordingDriver : public BackendEvents {
 public:
  std::function<void()> ready;
  std::function<bool(std::string_view)> allow_close = [](std::string_view) { return true; };
  std::map<std::string, std::string, std::less<>> pages;  // own-origin path → HTML
  std::optional<int> remote_port;
  // How commands other than test reports are answered.
  enum class ReplyMode { OnTheLoop, FromAnotherThread, Never };
  ReplyMode reply_mode = ReplyMode::OnTheLoop;

  std::vector<std::pair<std::string, WindowEvent::Kind>> window_events;
  std::vector<std::pair<std::string, bool>> focus_events;
  std::vector<std::string> close_requests;
  std::vector<std::pair<std::string, PageLoadEvent>> loads;
  std::vector<PageMessage> commands;  // every message except test reports
  std::vector<PageReport> reports;
  std::vector<std::string> menu_ids;
  std::vector<TrayIconEvent> tray_events;
  std::vector<std::string> served_paths;

  void on_loop_ready() override;
  bool on_close_requested(std::string_view label) override;
  void on_window_event(std::string_view label, const WindowEvent& event) override;
  void on_page_load_finished(std::string_view label, const PageLoadEvent& event) override;
  void on_menu_event(const MenuEvent& event) override { menu_ids.push_back(event.id); }
  void on_tray_icon_event(std::string_view, const TrayIconEvent& event) override {
    tray_events.push_back(event);
  }
  void on_page_message(const PageMessage& message, std::function<void(PageReply)> reply) override;
  std::optional<Asset> serve_own_origin(std::string_view path) override;
  // The windows' icon, as the context would give it; none unless a test sets one.
  std::optional<Image> window_icon;
  std::optional<Image> default_window_icon() const override { return window_icon; }

  const PageReport* report(std::string_view name) const;
  int count(WindowEvent::Kind kind) const;
  bool loaded(std::string_view url_suffix) const;
};

// The remote test pages (remote_pages_server.js) on 127.0.0.1; ended with the object.
class RemoteServer {
 public:
  RemoteServer();
  ~RemoteServer();
  RemoteServer(const RemoteServer&) = delete;
  RemoteServer& operator=(const RemoteServer&) = delete;
  int port() const { return port_; }
  std::string url(std::string_view path) const;

 private:
  int pid_ = -1;
  int stdin_fd_ = -1;
  int port_ = 0;
};

struct SizeHints {
  bool has_min = false, has_max = false;
  int min_width = 0, min_height = 0, max_width = 0, max_height = 0;
};

// The test's own connection to the X server: sees what other clients see.
class XProbe {
 public:
  XProbe();
  ~XProbe();
  XProbe(const XProbe&) = delete;
  XProbe& operator=(const XProbe&) = delete;
  void screen_size(int& width, int& height) const;
  bool viewable(unsigned long window) const;
  bool exists(unsigned long window) const;
  // The window's top-left corner on the root window and its size.
  bool geometry(unsigned long window, int& x, int& y, int& width, int& height) const;
  std::optional<SizeHints> size_hints(unsigned long window) const;
  std::string name(unsigned long window) const;
  // The colour on screen at a root position, as 0xRRGGBB.
  std::uint32_t pixel(int x, int y) const;
  // What a window manager sends when the user closes a window.
  void send_delete_window(unsigned long window) const;

 private:
  ::_XDisplay* display_;
};

unsigned long xid_of(GtkWindow* window);

// Runs the loop until `done` holds; false when `timeout` passes first.
bool pump_until(const std::function<bool()>& done,
                std::chrono::milliseconds timeout = std::chrono::seconds(30));

class DesktopTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Runs `body` on the loop thread (in a posted task) once the loop is ready, then ends the loop.
  void run_in_loop(const std::function<void()>& body);
  // Waits until the widget has drawn since this call.
  bool wait_for_draw(GtkWidget* widget);
  // Waits until the screen shows `rgb` (0xRRGGBB) near the bottom right corner of the window:
  // the page's background is on screen, not just in the engine.
  bool wait_for_page_colour(NativeWindow& window, std::uint32_t rgb);
  // Screenshot of the whole screen into the artefact folder.
  void screenshot(const std::string& name);

  RecordingDriver driver_;
  std::unique_ptr<Backend> backend_;
  GtkBackend* gtk_ = nullptr;
};

// Runs a program to its end; its exit code (or -1).
int run_program(const std::vector<std::string>& argv);

}  // namespace qv::shell::gtk::testing
