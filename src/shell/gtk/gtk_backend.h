#pragma once
// The GTK 3 + WebKitGTK 4.1 backend of the shell: the GTK main loop on the main thread, one
// GtkWindow with one WebKitWebView per window, the own origin on a custom URI scheme, the
// command bridge through a web-process extension, and tray icons as StatusNotifierItems or, on
// desktops without a watcher for those, XEmbed icons.

#include <webkit2/webkit2.h>

#include <filesystem>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "shell/backend.h"
#include "shell/gtk/download_saver.h"
#include "shell/gtk/end_requests.h"
#include "shell/gtk/gobject_ref.h"
#include "shell/gtk/native_window.h"
#include "shell/gtk/notification_area_icon.h"
#include "shell/gtk/own_origin_scheme.h"
#include "shell/gtk/posted_tasks.h"
#include "shell/gtk/tray_icon.h"

namespace qv::shell::gtk {

class GtkBackend final : public Backend, private WindowOwner, private TrayOwner {
 public:
  // Opens the display (GTK on the calling thread, which becomes the loop thread) and prepares
  // the web context with the extension found in `extension_dir`.
  static Result<std::unique_ptr<GtkBackend>> create(const std::filesystem::path& extension_dir);
  ~GtkBackend() override;

  std::string own_origin_scheme() const override { return std::string(kOwnOriginScheme); }
  std::string own_origin_host() const override { return std::string(kOwnOriginHost); }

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
  bool tray_reachable() const override;

  // For tests and benchmarks of this backend: the native objects behind a label or tray id.
  NativeWindow* native_window(std::string_view label) const;
  // The XEmbed icon behind a tray id; null while the icon is a StatusNotifierItem.
  TrayIcon* tray_icon(std::string_view id) const;
  NotificationAreaIcon* notification_area_icon(std::string_view id) const;

 private:
  explicit GtkBackend(const std::filesystem::path& extension_dir);
  // The web context, made with the first window: its data folders are named by the
  // application's identifier, which the driver gives once the loop runs.
  WebKitWebContext* web_context();

  void window_close_requested(const std::string& label) override;
  void window_event(const std::string& label, const WindowEvent& event) override;
  void window_page_load(const std::string& label, PageLoadEvent::Stage stage,
                        const std::string& uri, bool engine_error_page) override;
  void window_engine_ended(const std::string& label, EngineProcessEnd how) override;
  bool window_page_message(const std::string& label, WebKitUserMessage* message) override;
  void tray_menu_chosen(const std::string& item_id) override;
  void tray_icon_event(const std::string& tray_id, const TrayIconEvent& event) override;

  // Runs `act` on the window behind `label` and returns its result (nothing for a void one);
  // an error naming the label when there is no such window.
  template <class Act>
  auto with_window(std::string_view label, Act act) const;
  void destroy_native(
      std::map<std::string, std::unique_ptr<NativeWindow>, std::less<>>::iterator it);

  std::thread::id loop_thread_;
  PostedTasks tasks_;
  BackendEvents* events_ = nullptr;
  AssetSource assets_;
  std::filesystem::path extension_dir_;
  GObjectRef<WebKitWebContext> context_;
  std::unique_ptr<DownloadSaver> downloads_;
  std::map<std::string, std::unique_ptr<NativeWindow>, std::less<>> windows_;
  std::vector<std::unique_ptr<NotificationAreaIcon>> trays_;
  std::unique_ptr<EndRequests> end_requests_;
  GMainLoop* loop_ = nullptr;  // while run() runs
  guint ready_source_ = 0;
  bool ready_reported_ = false;
  bool quit_requested_ = false;
  int exit_code_ = 0;
};

// Where the web-process extension lies: beside the executable (installed) or in the build tree.
Result<std::filesystem::path> find_web_extension_dir();

}  // namespace qv::shell::gtk
