/*
 * The Runtime binds the builder's hooks, the application context and a backend, and it answers the
 * backend's callbacks. These cover window creation when the loop is ready, closes and destruction,
 * page loads, ends of the engine's process, menu and tray events, and page commands. The set of
 * window labels sits behind windows_mutex_ so that it can be read from any thread. Work from other
 * threads is posted to the backend with a weak pointer, so a runtime that is gone by then skips
 * it. Exit hides every window and quits the backend at most once; a fatal failure quits with 101.
 */
#include "shell/core/runtime.h"

#include <cstdio>
#include <utility>

#include "platform/fatal_notice.h"
#include "shell/bridge/page_message.h"
#include "shell/core/context_access.h"
#include "shell/core/process_info.h"
#include "shell/plugins/shell_plugins.h"

namespace qv::shell {

// executable_ keeps the path lookup's Result from construction, so every later query returns the
// same path or error.
Runtime::Runtime(AppBuilder builder, shell::context::AppContext context,
                 std::unique_ptr<Backend> backend)
    : backend_(std::move(backend)),
      context_(std::move(context)),
      executable_(core::current_executable()),
      setup_(builder.setup),
      window_event_handlers_(std::move(builder.window_event_handlers)),
      page_load_handlers_(std::move(builder.page_load_handlers)),
      end_request_handler_(builder.end_request_handler),
      engine_failure_page_(builder.engine_failure_page) {
  register_plugins(std::move(builder.plugins));
}

Runtime::~Runtime() = default;

Result<std::shared_ptr<Runtime>> Runtime::create(AppBuilder builder,
                                                 shell::context::AppContext context,
                                                 std::unique_ptr<Backend> backend) {
  // A missing backend is refused here, since the other methods use backend_ without checking it.
  if (backend == nullptr) return fail("no backend to build the application on");
  std::shared_ptr<Runtime> rt(
      new Runtime(std::move(builder), std::move(context), std::move(backend)));
  return rt;
}

void Runtime::register_plugins(std::vector<std::shared_ptr<acl::CommandPlugin>> from_builder) {
  // The built-in shell plugins come first. A builder plugin with the same name replaces the
  // built-in one, and hosted plugins are attached to this runtime before they are kept.
  plugins_ = plugins::make_shell_plugins(*this);
  for (auto& plugin : from_builder) {
    if (plugin == nullptr) continue;
    std::erase_if(plugins_, [&](const auto& p) { return p->name() == plugin->name(); });
    if (auto* hosted = dynamic_cast<plugins::HostedPlugin*>(plugin.get())) hosted->attach(*this);
    plugins_.push_back(std::move(plugin));
  }
}

int Runtime::run() {
  if (ran_) {
    std::fputs("the application's event loop can run only once\n", stderr);
    return 101;
  }
  ran_ = true;
  return backend_->run(*this);
}

AppHandle Runtime::handle() {
  return AppHandle(shared_from_this());
}

Result<void> Runtime::window_operation(std::string label, WindowOp op) {
  // On the loop thread the backend is called directly and its result is returned. From any other
  // thread the op is posted and success is returned at once, and the posted op's failure is
  // dropped. The weak pointer lets a posted op do nothing if the runtime is gone by the time it
  // runs.
  if (backend_->on_loop_thread()) return op(*backend_, label);
  backend_->post([weak = weak_from_this(), label = std::move(label), op = std::move(op)] {
    if (auto rt = weak.lock()) (void)op(*rt->backend_, label);  // posted: the result has no taker
  });
  return {};
}

void Runtime::request_exit(int code) {
  // Exit is always posted, even from the loop thread, including when deliver_destroyed or
  // on_end_requested asks for it during their own handling.
  backend_->post([weak = weak_from_this(), code] {
    if (auto rt = weak.lock()) rt->carry_out_exit(code);
  });
}

void Runtime::carry_out_exit(int code) {
  // A later request_exit does nothing, and neither does one made after fail_fatally has set the
  // flag.
  if (exit_carried_out_) return;
  exit_carried_out_ = true;
  std::vector<std::string> labels;
  {
    std::lock_guard lock(windows_mutex_);
    // Labels are copied under the lock and the backend is called outside it, so no backend call
    // runs while windows_mutex_ is held.
    labels.assign(windows_.begin(), windows_.end());
  }
  // At exit windows are hidden, never destroyed: no close request or Destroyed reaches anyone.
  for (const auto& label : labels) (void)backend_->hide_window(label);
  backend_->quit(code);
}

bool Runtime::has_window(std::string_view label) const {
  std::lock_guard lock(windows_mutex_);
  return windows_.contains(label);
}

void Runtime::fail_fatally(const std::string& message) {
  platform::report_fatal(core::package_name(context_), message + "\n");
  exit_carried_out_ = true;  // nothing may override the code now
  backend_->quit(101);
}

void Runtime::on_loop_ready() {
  // Only the first call creates windows and runs setup; any later call returns at once.
  if (ready_seen_) return;
  ready_seen_ = true;
  for (const auto& window : core::configured_windows(context_)) {
    if (!core::created_at_start(window)) continue;
    const std::string label = core::label_of(window);
    // Known before the native window exists: whoever sees the window can also find it.
    {
      std::lock_guard lock(windows_mutex_);
      windows_.insert(label);
    }
    std::string start_url = core::start_url_of(window, *backend_);
    // Each window gets its recovery record before it is created, with its start address as the
    // page to fall back to.
    recoveries_.insert_or_assign(label, core::PageRecovery(start_url));
    auto created = backend_->create_window(window, std::move(start_url));
    // If creation fails, the label is withdrawn and the app fails fatally. Windows created earlier
    // stay, and the setup hook never runs.
    if (!created) {
      {
        std::lock_guard lock(windows_mutex_);
        windows_.erase(label);
      }
      fail_fatally("cannot create window \"" + label + "\": " + created.error().message);
      return;
    }
  }
  // Assets are set up after every start window exists and before the setup hook runs.
  core::setup_assets(context_);
  // Taken out of its slot first, so that it runs at most once whatever it does.
  SetupHook setup = std::exchange(setup_, nullptr);
  if (setup == nullptr) return;
  App app(handle());
  auto done = setup(app);
  if (!done) fail_fatally("the application's setup step failed: " + done.error().message);
}

bool Runtime::on_close_requested(std::string_view label) {
  // An unknown label is let close without asking any handler.
  if (!has_window(label)) return true;
  const std::string name(label);
  const WebviewWindow window(handle(), name);
  CloseRequest request;
  WindowEvent event{WindowEvent::Kind::CloseRequested};
  event.close_request = &request;
  // Every handler sees the same CloseRequest, so any one of them can prevent the close, and later
  // handlers still run after one has prevented it.
  for (auto handler : window_event_handlers_) handler(window, event);
  if (request.prevented()) return false;
  (void)backend_->destroy_window(name);  // already gone natively is fine: it is gone either way
  deliver_destroyed(name);
  return true;
}

void Runtime::deliver_destroyed(const std::string& label) {
  bool last = false;
  {
    std::lock_guard lock(windows_mutex_);
    // Only the erase that actually removes the label goes on, so Destroyed reaches the handlers
    // once per window even when both close handling and the backend report it.
    if (windows_.erase(label) == 0) return;  // reported twice, or never ours
    last = windows_.empty();
  }
  recoveries_.erase(label);
  const WebviewWindow window(handle(), label);
  const WindowEvent event{WindowEvent::Kind::Destroyed};
  for (auto handler : window_event_handlers_) handler(window, event);
  // Closing the last window ends the app with code 0, after the handlers have seen Destroyed.
  if (last) request_exit(0);
}

void Runtime::on_window_event(std::string_view label, const WindowEvent& event) {
  if (event.kind == WindowEvent::Kind::CloseRequested) return;  // only through on_close_requested
  if (event.kind == WindowEvent::Kind::Destroyed) {
    deliver_destroyed(std::string(label));
    return;
  }
  if (!has_window(label)) return;
  WindowEvent copy = event;
  // Handlers of other event kinds are never given a close request to act on.
  copy.close_request = nullptr;
  const WebviewWindow window(handle(), std::string(label));
  for (auto handler : window_event_handlers_) handler(window, copy);
}

void Runtime::on_page_load_finished(std::string_view label, const PageLoadEvent& event) {
  deliver_page_load(label, event);
}

void Runtime::on_page_load_committed(std::string_view label, const PageLoadEvent& event) {
  deliver_page_load(label, event);
}

void Runtime::on_page_load_failed(std::string_view label, const PageLoadEvent& event) {
  deliver_page_load(label, event);
}

void Runtime::deliver_page_load(std::string_view label, const PageLoadEvent& event) {
  if (!has_window(label)) return;
  PageLoadEvent reported = event;
  // What the window shows is known once a load has finished; commits and failures are only
  // passed on.
  auto it = recoveries_.find(label);
  // Example: after the engine's process ends, the next Finished load reports restored = true and
  // may write the application's document again. A Finished load after "Try again" on the failure
  // page may load the server's page back.
  if (event.stage == PageLoadEvent::Stage::Finished && it != recoveries_.end()) {
    auto after =
        it->second.load_finished(event.url, event.own_origin, core::PageRecovery::Clock::now());
    reported.restored = after.restored;
    // Both results are ignored; the handlers hear of the load either way.
    if (after.write) (void)backend_->eval_script(label, *after.write);
    if (after.load) (void)backend_->load_url(label, *after.load);
  }
  const WebviewWindow window(handle(), std::string(label));
  for (auto handler : page_load_handlers_) handler(window, reported);
}

Result<void> Runtime::write_page(std::string label, std::string script) {
  std::weak_ptr<Runtime> weak = weak_from_this();
  // The recovery record learns the document before it is evaluated, so a later end of the engine's
  // process can write the same document again.
  return window_operation(std::move(label), [weak, script = std::move(script)](
                                                Backend& backend, const std::string& name) {
    if (auto rt = weak.lock()) {
      if (auto it = rt->recoveries_.find(name); it != rt->recoveries_.end()) {
        it->second.page_written(script);
      }
    }
    return backend.eval_script(name, script);
  });
}

namespace {

const char* engine_end_text(EngineProcessEnd how) {
  switch (how) {
    case EngineProcessEnd::RenderCrashed:
      return "the page's process ended";
    case EngineProcessEnd::RenderOutOfMemory:
      return "the page's process was ended for its memory use";
    case EngineProcessEnd::RenderUnresponsive:
      return "the page's process stopped answering";
    case EngineProcessEnd::BrowserEnded:
      return "the engine's main process ended";
  }
  // An end kind outside the listed ones gets a general text.
  return "the engine's process ended";
}

}  // namespace

void Runtime::on_engine_process_ended(std::string_view label, EngineProcessEnd how) {
  // Engine ends are ignored once exit is under way, because windows are only hidden then, and for
  // labels the runtime no longer lists.
  if (exit_carried_out_ || !has_window(label)) return;
  auto it = recoveries_.find(label);
  if (it == recoveries_.end()) return;
  std::string failure_page;
  // The failure page's script is requested on every engine end, even when the plan does not use
  // it.
  if (engine_failure_page_ != nullptr) {
    App app(handle());
    failure_page = engine_failure_page_(app);
  }
  auto plan = it->second.engine_ended(core::PageRecovery::Clock::now(), failure_page);
  const std::string name(label);
  // No plan means the failure page itself went down at once, so the window is left alone and only
  // a note goes to stderr.
  if (!plan) {
    std::fprintf(stderr, "window %s: %s again at once; the window stays as it is\n", name.c_str(),
                 engine_end_text(how));
    return;
  }
  std::fprintf(stderr, "window %s: %s; %s %s\n", name.c_str(), engine_end_text(how),
               plan->gave_up ? "again at once, showing the failure page over" : "loading again",
               plan->url.c_str());
  // Only the load starts here; the recovery record holds the document to write and hands it over
  // when this load finishes.
  if (auto loaded = backend_->load_url(name, plan->url); !loaded) {
    std::fprintf(stderr, "window %s: the page cannot be loaded again: %s\n", name.c_str(),
                 loaded.error().message.c_str());
  }
}

void Runtime::on_end_requested() {
  if (exit_carried_out_) return;
  // Without a handler, an end request exits with code 0; with one, this path does not exit on its
  // own.
  if (end_request_handler_ == nullptr) {
    request_exit(0);
    return;
  }
  end_request_handler_(handle());
}

void Runtime::on_menu_event(const MenuEvent& event) {
  const AppHandle app = handle();
  // A handler may build another tray and so grow the list: iterate over a copy.
  auto handlers = menu_handlers_;
  for (auto handler : handlers) handler(app, event);
}

void Runtime::on_tray_icon_event(std::string_view tray_id, const TrayIconEvent& event) {
  auto it = tray_handlers_.find(tray_id);
  // Trays built without an icon handler store null, so their icon events are dropped here.
  if (it == tray_handlers_.end() || it->second == nullptr) return;
  const TrayHandle tray(handle(), it->first);
  it->second(tray, event);
}

bool Runtime::tray_reachable() const {
  // Off the loop thread the answer is false, without asking the backend.
  return backend_->on_loop_thread() && backend_->tray_reachable();
}

Result<TrayHandle> Runtime::add_tray(TrayBuilder builder) {
  if (!backend_->on_loop_thread()) return fail("a tray icon can only be built on the loop thread");
  auto id = backend_->create_tray(builder);
  if (!id) return Unexpected{id.error()};
  // Menu handlers from all trays are collected in one list, and each of them sees every menu
  // event.
  if (builder.on_menu_event != nullptr) menu_handlers_.push_back(builder.on_menu_event);
  tray_handlers_[*id] = builder.on_icon_event;
  return TrayHandle(handle(), *id);
}

acl::PageCommand Runtime::page_command_of(const PageMessage& message, const std::string& cmd,
                                          const std::string& args_json) const {
  acl::PageCommand command;
  command.command = cmd;
  command.args_json = args_json;
  command.window_label = message.window_label;
  // An empty webview label means the window's own label is used.
  command.webview_label = message.webview_label.empty() ? std::string_view(message.window_label)
                                                        : std::string_view(message.webview_label);
  if (message.main_frame) {
    command.page.scheme = message.frame_scheme;
    command.page.host = message.frame_host;
    // A port of -1 leaves the port unset; for example, 8080 becomes port 8080.
    if (message.frame_port >= 0) command.page.port = static_cast<std::uint16_t>(message.frame_port);
  }
  // A subframe is judged as a page of no origin, so it is never local: a frame of the own
  // origin inside a remote page must not gain the own pages' grants.
  command.page.url = message.frame_url;
  return command;
}

void Runtime::on_page_message(const PageMessage& message, std::function<void(PageReply)> reply) {
  auto decoded = bridge::decode_page_message(message.body);
  if (!decoded) {
    reply(PageReply{false, bridge::to_json_string(decoded.error().message)});
    return;
  }
  // Ports outside -1 to 65535 are refused before they are narrowed to 16 bits.
  if (message.frame_port < -1 || message.frame_port > 65535) {
    reply(PageReply{false, bridge::to_json_string("invalid command message: bad frame port")});
    return;
  }
  acl::OwnOrigin own{backend_->own_origin_scheme(), backend_->own_origin_host(),
                     backend_->own_origin_https_follows_page(), core::frontend_address(context_)};
  const acl::PageCommand command = page_command_of(message, decoded->cmd, decoded->args_json);
  acl::CommandOutcome outcome =
      acl::admit_page_command(core::authority(context_), own, *this, nullptr, command);
  // A successful payload is passed on as it is, while a refusal's text is wrapped as a JSON
  // string.
  if (outcome.ok) {
    reply(PageReply{true, std::move(outcome.payload)});
  } else {
    reply(PageReply{false, bridge::to_json_string(outcome.payload)});
  }
}

std::optional<BackendEvents::Asset> Runtime::serve_own_origin(std::string_view path) {
  return core::serve_asset(context_, path);
}

std::optional<Image> Runtime::default_window_icon() const {
  return core::default_window_icon(context_);
}

std::string Runtime::package_name() const {
  return core::package_name(context_);
}
std::string Runtime::package_version() const {
  return core::package_version(context_);
}
std::string Runtime::identifier() const {
  return core::identifier(context_);
}
Result<std::filesystem::path> Runtime::executable_path() const {
  return executable_;
}

acl::CommandPlugin* Runtime::find(std::string_view name) const {
  // Builder plugins replaced same-named ones at registration, so looking up a name finds the
  // builder's plugin rather than a built-in one.
  for (const auto& plugin : plugins_) {
    if (plugin->name() == name) return plugin.get();
  }
  return nullptr;
}

}  // namespace qv::shell
