#pragma once
// The running application's shared state: the core between the public API (app.h) and a backend
// (backend.h). Owns the context, the backend, the plugins and the handlers.
//
// Threads: the loop runs on the thread that calls run(). Everything here is for that thread
// except window_operation, request_exit, has_window and handle(), which any thread may call.
// Posted work holds the runtime weakly: work left in a backend queue keeps nothing alive.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "shell/acl/command_plugin.h"
#include "shell/acl/page_command.h"
#include "shell/app.h"
#include "shell/backend.h"
#include "shell/context/app_context.h"
#include "shell/core/page_recovery.h"
#include "shell/plugins/plugin_host.h"

namespace qv::shell {

class Runtime final : public BackendEvents,
                      public plugins::PluginHost,
                      public acl::PluginRegistry,
                      public std::enable_shared_from_this<Runtime> {
 public:
  static Result<std::shared_ptr<Runtime>> create(AppBuilder builder,
                                                 shell::context::AppContext context,
                                                 std::unique_ptr<Backend> backend);
  ~Runtime() override;
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Runs the backend's loop on the calling thread; returns its exit code. Once only.
  int run();
  AppHandle handle();

  // On the loop thread: carried out now and its result returned. Elsewhere: posted, carried out
  // in posting order, and success returned once queued.
  using WindowOp = std::function<Result<void>(Backend&, const std::string& label)>;
  Result<void> window_operation(std::string label, WindowOp op);
  // Posts the end of the loop with `code`: windows are hidden, then the loop quits. The first
  // request wins.
  void request_exit(int code);
  // eval_script of a document written over the page, kept for a recovery (see write_page).
  Result<void> write_page(std::string label, std::string script);
  bool has_window(std::string_view label) const;

  const shell::context::AppContext& context() const { return context_; }
  bool on_loop_thread() const { return backend_->on_loop_thread(); }
  Result<TrayHandle> add_tray(TrayBuilder builder);
  // The backend's answer on the loop thread; false elsewhere.
  bool tray_reachable() const;

  // BackendEvents
  void on_loop_ready() override;
  bool on_close_requested(std::string_view label) override;
  void on_window_event(std::string_view label, const WindowEvent& event) override;
  void on_page_load_finished(std::string_view label, const PageLoadEvent& event) override;
  void on_page_load_committed(std::string_view label, const PageLoadEvent& event) override;
  void on_page_load_failed(std::string_view label, const PageLoadEvent& event) override;
  void on_menu_event(const MenuEvent& event) override;
  void on_tray_icon_event(std::string_view tray_id, const TrayIconEvent& event) override;
  void on_page_message(const PageMessage& message, std::function<void(PageReply)> reply) override;
  std::optional<Asset> serve_own_origin(std::string_view path) override;
  std::string app_identifier() const override { return identifier(); }
  std::optional<Image> default_window_icon() const override;
  void on_fatal_failure(const std::string& message) override { fail_fatally(message); }
  void on_end_requested() override;
  void on_engine_process_ended(std::string_view label, EngineProcessEnd how) override;

  // PluginHost
  Backend& backend() override { return *backend_; }
  std::string package_name() const override;
  std::string package_version() const override;
  std::string identifier() const override;
  Result<std::filesystem::path> executable_path() const override;

  // PluginRegistry
  acl::CommandPlugin* find(std::string_view name) const override;

 private:
  Runtime(AppBuilder builder, shell::context::AppContext context, std::unique_ptr<Backend> backend);
  void register_plugins(std::vector<std::shared_ptr<acl::CommandPlugin>> from_builder);
  // A broken invariant on the loop thread: printed, and the loop ends with 101.
  void fail_fatally(const std::string& message);
  void carry_out_exit(int code);
  void deliver_destroyed(const std::string& label);
  void deliver_page_load(std::string_view label, const PageLoadEvent& event);
  acl::PageCommand page_command_of(const PageMessage& message, const std::string& cmd,
                                   const std::string& args_json) const;

  // Declared first, destroyed last: plugins and handlers may refer to it.
  std::unique_ptr<Backend> backend_;
  shell::context::AppContext context_;
  Result<std::filesystem::path> executable_;

  std::vector<std::shared_ptr<acl::CommandPlugin>> plugins_;
  SetupHook setup_ = nullptr;
  std::vector<WindowEventHandler> window_event_handlers_;
  std::vector<PageLoadHandler> page_load_handlers_;
  EndRequestHandler end_request_handler_ = nullptr;
  EngineFailurePage engine_failure_page_ = nullptr;
  // What each window shows, for a recovery after its engine process ended. Loop thread only.
  std::map<std::string, core::PageRecovery, std::less<>> recoveries_;
  std::vector<MenuEventHandler> menu_handlers_;  // app-wide, from every tray builder
  std::map<std::string, TrayIconEventHandler, std::less<>> tray_handlers_;

  mutable std::mutex windows_mutex_;
  std::set<std::string, std::less<>> windows_;  // labels of the live windows we created

  bool ready_seen_ = false;
  bool ran_ = false;
  std::atomic<bool> exit_requested_{false};
  bool exit_carried_out_ = false;
};

}  // namespace qv::shell
