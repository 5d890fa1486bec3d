/*
 * Drives one WebView2 controller from attach to teardown. attach stores the environment and calls
 * create_controller, whose completion configures settings, registers the event handlers and adds
 * the bridge script; only that script's completion starts the navigation to start_url_. Every
 * engine callback reaches the object through a weak pointer to self_, so a callback that arrives
 * after the destructor has cleared *self_ returns S_OK and touches nothing. Page messages pass
 * through bridge_ to the backend, and replies come back through answer on the loop thread. Scripts
 * given before the first completed load are queued and run then, and start_again tears everything
 * down and runs attach again.
 */
#include "shell/win32/web_view.h"

#include <cstdio>
#include <utility>

#include "platform/win/wide_text.h"
#include "shell/context/window_settings.h"
#include "shell/win32/bridge_script.h"
#include "shell/win32/co_task_text.h"
#include "shell/win32/com_handlers.h"
#include "shell/win32/own_origin_resources.h"

namespace qv::shell::win32 {

namespace {

using platform::win::to_utf8;
using platform::win::to_wide;

// Builds "<what> failed (0x........)". The HRESULT is cast to unsigned long so that a negative
// code prints as eight hex digits, and 16 bytes hold "0x", eight digits and the terminator (11 in
// all).
std::string hresult_text(const char* what, HRESULT result) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
  return std::string(what) + " failed (" + code + ")";
}

bool is_file_address(std::wstring_view uri) {
  if (uri.size() < 5) return false;
  const wchar_t* prefix = L"file:";
  for (std::size_t i = 0; i < 5; ++i) {
    wchar_t c = uri[i];
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// A handler that runs `act` on the web view while it exists, and does nothing afterwards.
template <class I, class Act>
ComRef<I> bound_handler(const std::shared_ptr<WebView*>& self, Act act) {
  // Holding only a weak pointer keeps the handler from keeping the WebView alive. The shared cell
  // holds a WebView* that the destructor sets to null, so a handler returns S_OK both when the
  // cell has expired and when it still exists but is cleared.
  std::weak_ptr<WebView*> weak = self;
  return make_handler<I>([weak, act](auto... args) -> HRESULT {
    auto alive = weak.lock();
    if (!alive || !*alive) return S_OK;
    return act(**alive, args...);
  });
}

}  // namespace

// self_ is made here, before any handler exists, so that every handler made later can hold it
// weakly. DevTools stay off unless the settings turn them on, and scripts stay on unless the
// settings disable them.
WebView::WebView(WebViewHost& host, const shell::context::WindowSettings& settings, std::string url)
    : host_(host),
      label_(settings.label),
      start_url_(std::move(url)),
      devtools_(settings.devtools.value_or(false)),
      javascript_(!settings.javascript_disabled),
      bridge_(settings.label),
      self_(std::make_shared<WebView*>(this)) {}

// Controller creation fails now and then in the field (0x8007139F, 0x80080005) and works when
// asked again; a second failure is taken as final.
constexpr int kControllerAttempts = 2;

// A second attach is ignored while an environment is held, and so is a null environment.
// start_again resets environment_ first so that its own attach gets through.
void WebView::attach(ComRef<ICoreWebView2Environment> environment, HWND parent) {
  if (environment_ || !environment) return;
  environment_ = std::move(environment);
  parent_ = parent;
  create_controller();
}

// Each call counts one attempt. A failure can arrive two ways: at once, as the returned HRESULT,
// or later, through the completion handler. Both end in controller_failed, which compares the
// count with kControllerAttempts.
void WebView::create_controller() {
  ++controller_attempts_;
  std::weak_ptr<WebView*> weak = self_;
  auto created = make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
      [weak](HRESULT result, ICoreWebView2Controller* controller) -> HRESULT {
        auto alive = weak.lock();
        if (!alive || !*alive) return S_OK;
        return (*alive)->controller_created(result, controller);
      });
  const HRESULT started = environment_->CreateCoreWebView2Controller(parent_, created.get());
  if (FAILED(started)) controller_failed(hresult_text("CreateCoreWebView2Controller", started));
}

// With kControllerAttempts at 2, the first failure (count 1) tries again. The second failure
// (count 2) records creation_failure_ and tells the host once.
void WebView::controller_failed(std::string why) {
  if (controller_attempts_ < kControllerAttempts) {
    create_controller();
    return;
  }
  creation_failure_ = why;
  host_.web_view_failed(why);
}

// *self_ is cleared first, so any handler the engine calls during or after teardown returns at
// once. After that, each registration removes its handler through the view reference it holds, and
// the open controller is closed.
WebView::~WebView() {
  *self_ = nullptr;
  for (auto& unregister : registrations_) unregister();
  registrations_.clear();
  if (controller_) controller_->Close();
}

// On success the order is: keep the controller, fetch its web view, configure it, then apply the
// bounds and visibility that were stored while waiting. A missing web view closes and drops the
// controller and counts as a failed attempt, so it may be retried. A configure error is final and
// is reported without a retry.
HRESULT WebView::controller_created(HRESULT result, ICoreWebView2Controller* controller) {
  if (FAILED(result) || controller == nullptr) {
    controller_failed(
        hresult_text("creating the web view's controller", FAILED(result) ? result : E_POINTER));
    return S_OK;
  }
  controller_ = ComRef<ICoreWebView2Controller>::retain(controller);
  if (FAILED(controller_->get_CoreWebView2(view_.put())) || !view_) {
    controller_->Close();
    controller_.reset();
    controller_failed("the web view's controller has no web view");
    return S_OK;
  }
  if (auto configured = configure(); !configured) {
    creation_failure_ = configured.error().message;
    host_.web_view_failed(*creation_failure_);
    return S_OK;
  }
  // bounds_ and visible_ may have been set by resize or set_visible before the controller existed,
  // and they take effect here.
  controller_->put_Bounds(bounds_);
  // Visible only while its window is: the engine throttles a hidden page.
  controller_->put_IsVisible(visible_ ? TRUE : FALSE);
  // The window may have been given the focus while the controller was being made.
  if (parent_ != nullptr && ::GetFocus() == parent_) {
    controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  }
  return S_OK;
}

// Called from the completion of the bridge script added in configure. It is ignored once view_ has
// been dropped. On success it starts the first navigation, so the first document already has the
// bridge.
void WebView::bridge_script_added(HRESULT result) {
  if (!view_) return;
  if (FAILED(result)) {
    // Without the bridge no page of ours could call the application.
    creation_failure_ = hresult_text("adding the command bridge's script", result);
    host_.web_view_failed(*creation_failure_);
    return;
  }
  view_->Navigate(to_wide(start_url_).c_str());
}

// Settings are written only when get_Settings returns them, and their absence is no error. The
// handlers are registered here, before the first navigation, which waits for the bridge script's
// completion.
Result<void> WebView::configure() {
  ComRef<ICoreWebView2Settings> settings;
  if (SUCCEEDED(view_->get_Settings(settings.put())) && settings) {
    settings->put_IsScriptEnabled(javascript_ ? TRUE : FALSE);
    settings->put_IsWebMessageEnabled(TRUE);
    settings->put_AreDevToolsEnabled(devtools_ ? TRUE : FALSE);
    // Pages reach the host only through the bridge's messages.
    settings->put_AreHostObjectsAllowed(FALSE);
  }
  register_events();
  // Each own-origin filter routes matching requests to on_web_resource_requested. The first filter
  // that fails ends configuration with an error, and controller_created then reports that error as
  // final.
  for (std::string_view filter : kOwnOriginFilters) {
    const HRESULT added = view_->AddWebResourceRequestedFilter(
        to_wide(filter).c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    if (FAILED(added)) return fail(hresult_text("AddWebResourceRequestedFilter", added));
  }
  // Every document the frame creates gets the bridge before its own scripts run, but only from
  // the script's completion on: the engine adds it asynchronously. The first navigation waits
  // for it, so the first document has the bridge too.
  auto added = bound_handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
      self_, [](WebView& w, HRESULT result, LPCWSTR) -> HRESULT {
        w.bridge_script_added(result);
        return S_OK;
      });
  // Only a failure of the call itself is returned here. A failure the engine reports later arrives
  // in bridge_script_added instead.
  const HRESULT scripted =
      view_->AddScriptToExecuteOnDocumentCreated(to_wide(kBridgeScript).c_str(), added.get());
  if (FAILED(scripted)) return fail(hresult_text("AddScriptToExecuteOnDocumentCreated", scripted));
  return {};
}

void WebView::register_events() {
  // Stores a closure that calls the member-function pointer `remove` with `token` on its own
  // reference to the current view. Removal therefore reaches the view that took the registration.
  auto keep = [this](auto remove, EventRegistrationToken token) {
    ComRef<ICoreWebView2> view = view_;
    registrations_.push_back([view, remove, token] { (view.get()->*remove)(token); });
  };
  // One token is reused: each add_* writes it before keep copies it. When an add_* fails, keep is
  // skipped and the event simply goes unhandled, with no error.
  EventRegistrationToken token{};

  auto resources = bound_handler<ICoreWebView2WebResourceRequestedEventHandler>(
      self_, [](WebView& w, ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
        return w.on_web_resource_requested(args);
      });
  if (SUCCEEDED(view_->add_WebResourceRequested(resources.get(), &token)))
    keep(&ICoreWebView2::remove_WebResourceRequested, token);

  auto messages = bound_handler<ICoreWebView2WebMessageReceivedEventHandler>(
      self_, [](WebView& w, ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
        return w.on_web_message(args);
      });
  if (SUCCEEDED(view_->add_WebMessageReceived(messages.get(), &token)))
    keep(&ICoreWebView2::remove_WebMessageReceived, token);

  auto starting = bound_handler<ICoreWebView2NavigationStartingEventHandler>(
      self_, [](WebView& w, ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
        return w.on_navigation_starting(args);
      });
  if (SUCCEEDED(view_->add_NavigationStarting(starting.get(), &token)))
    keep(&ICoreWebView2::remove_NavigationStarting, token);

  // The one sign of a new document, and of whether it is the engine's error page. A failed
  // navigation alone says neither: a download also ends unsuccessfully, with the page staying.
  auto content = bound_handler<ICoreWebView2ContentLoadingEventHandler>(
      self_, [](WebView& w, ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs* args) {
        return w.on_content_loading(args);
      });
  if (SUCCEEDED(view_->add_ContentLoading(content.get(), &token)))
    keep(&ICoreWebView2::remove_ContentLoading, token);

  auto completed = bound_handler<ICoreWebView2NavigationCompletedEventHandler>(
      self_, [](WebView& w, ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
        return w.on_navigation_completed(args);
      });
  if (SUCCEEDED(view_->add_NavigationCompleted(completed.get(), &token)))
    keep(&ICoreWebView2::remove_NavigationCompleted, token);

  auto failures = bound_handler<ICoreWebView2ProcessFailedEventHandler>(
      self_, [](WebView& w, ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
        return w.on_process_failed(args);
      });
  if (SUCCEEDED(view_->add_ProcessFailed(failures.get(), &token)))
    keep(&ICoreWebView2::remove_ProcessFailed, token);

  // Pages open no windows of ours: a new window's address comes into this one, goes to the
  // system, or nowhere.
  auto popups = bound_handler<ICoreWebView2NewWindowRequestedEventHandler>(
      self_, [](WebView& w, ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
        return w.on_new_window_requested(args);
      });
  if (SUCCEEDED(view_->add_NewWindowRequested(popups.get(), &token)))
    keep(&ICoreWebView2::remove_NewWindowRequested, token);

  // Camera, microphone, location, notifications, clipboard: no page of ours asks, none gets.
  auto permissions = make_handler<ICoreWebView2PermissionRequestedEventHandler>(
      [](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) -> HRESULT {
        if (args) args->put_State(COREWEBVIEW2_PERMISSION_STATE_DENY);
        return S_OK;
      });
  if (SUCCEEDED(view_->add_PermissionRequested(permissions.get(), &token)))
    keep(&ICoreWebView2::remove_PermissionRequested, token);
}

// Only a URI that own_origin_request_path recognises is offered to the backend, and only while
// events exist. own_origin_response builds the response from the asset, which may be absent, and a
// null response leaves the engine's default. If reading the request or its URI fails, the engine
// also keeps its default.
HRESULT WebView::on_web_resource_requested(ICoreWebView2WebResourceRequestedEventArgs* args) {
  if (!args) return S_OK;
  ComRef<ICoreWebView2WebResourceRequest> request;
  CoTaskText uri;
  if (FAILED(args->get_Request(request.put())) || !request || FAILED(request->get_Uri(uri.put()))) {
    return S_OK;
  }
  BackendEvents* events = host_.events();
  const auto path = own_origin_request_path(to_utf8(uri.view()));
  std::optional<BackendEvents::Asset> asset;
  if (path && events) asset = events->serve_own_origin(*path);
  ComRef<ICoreWebView2WebResourceResponse> response =
      own_origin_response(*environment_.get(), asset);
  if (response) args->put_Response(response.get());
  return S_OK;
}

// The body is read as a string first, with JSON as the fallback, and the message is dropped when
// both fail. bridge_.receive matches the message's source against the current document before it
// yields a Dispatch.
HRESULT WebView::on_web_message(ICoreWebView2WebMessageReceivedEventArgs* args) {
  BackendEvents* events = host_.events();
  if (!args || !events) return S_OK;
  CoTaskText source;
  if (FAILED(args->get_Source(source.put()))) return S_OK;
  CoTaskText body;
  if (FAILED(args->TryGetWebMessageAsString(body.put())) &&
      FAILED(args->get_WebMessageAsJson(body.put()))) {
    return S_OK;
  }
  Incoming incoming =
      bridge_.receive(to_utf8(source.view()), current_source(), to_utf8(body.view()));
  auto* dispatch = std::get_if<Dispatch>(&incoming);
  if (!dispatch) return S_OK;  // from a document that is gone: nobody to answer
  // The backend may reply from any thread. The reply closure therefore captures the host pointer
  // and a weak self, never the WebView itself. The answer runs at once on the loop thread, or is
  // posted there otherwise, and is dropped if the web view is gone by then.
  std::weak_ptr<WebView*> weak = self_;
  WebViewHost* host = &host_;
  ReplyTicket ticket = dispatch->ticket;
  events->on_page_message(dispatch->message,
                          [weak, host, ticket = std::move(ticket)](PageReply reply) {
                            auto deliver = [weak, ticket, reply = std::move(reply)] {
                              auto alive = weak.lock();
                              if (alive && *alive) (*alive)->answer(ticket, reply);
                            };
                            if (host->on_loop_thread()) {
                              deliver();
                            } else {
                              host->post(std::move(deliver));
                            }
                          });
  return S_OK;
}

// bridge_.answer checks the ticket against the current source. When it yields no message, nothing
// is posted to the page.
void WebView::answer(const ReplyTicket& ticket, const PageReply& reply) {
  if (!view_) return;
  const auto message = bridge_.answer(ticket, current_source(), reply);
  if (message) view_->PostWebMessageAsJson(to_wide(*message).c_str());
}

// File addresses are cancelled before links_ is consulted. When get_Uri fails, links_ is asked
// about an empty address.
HRESULT WebView::on_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args) {
  if (!args) return S_OK;
  CoTaskText uri;
  if (SUCCEEDED(args->get_Uri(uri.put())) && is_file_address(uri.view())) {
    args->put_Cancel(TRUE);  // no local files in the window
    return S_OK;
  }
  BOOL user = FALSE;
  args->get_IsUserInitiated(&user);
  const ExternalLinks::Decision decision = links_.navigation(to_utf8(uri.view()), user != FALSE);
  if (decision.cancel) {
    args->put_Cancel(TRUE);  // the page stays
    tell_link_failure(to_utf8(uri.view()), decision.failure);
    return S_OK;
  }
  return S_OK;
}

// Handled is set before any early return, so every request suppresses the engine's own popup. An
// in_window address navigates this view, and any failure text is shown to the user.
HRESULT WebView::on_new_window_requested(ICoreWebView2NewWindowRequestedEventArgs* args) {
  if (!args) return S_OK;
  args->put_Handled(TRUE);  // never the engine's own popup window
  CoTaskText uri;
  if (FAILED(args->get_Uri(uri.put()))) return S_OK;
  BOOL user = FALSE;
  args->get_IsUserInitiated(&user);
  const std::string address = to_utf8(uri.view());
  const ExternalLinks::Decision decision =
      links_.new_window(address, current_source(), user != FALSE);
  if (decision.in_window && view_) view_->Navigate(to_wide(*decision.in_window).c_str());
  tell_link_failure(address, decision.failure);
  return S_OK;
}

// The message text is built now, but the box is shown later through post, over parent_, and only
// while the web view still exists.
void WebView::tell_link_failure(const std::string& address,
                                const std::optional<std::string>& failure) {
  if (!failure) return;
  // Later, from the loop: a message box's own loop must not run inside the engine's event.
  std::weak_ptr<WebView*> weak = self_;
  host_.post([weak, text = "Could not open " + address + "\n\n" + *failure] {
    auto alive = weak.lock();
    if (!alive || !*alive) return;
    ::MessageBoxW((*alive)->parent_, to_wide(text).c_str(), L"Quorvantelios",
                  MB_OK | MB_ICONINFORMATION);
  });
}

// A cancelled navigation produces nothing, not even the flush of queued scripts. The first
// completion that is not cancelled, whether it succeeded or failed, runs the queued scripts in
// order; std::exchange empties the queue first. An unreachable server reports Failed and then
// Finished; CONNECTION_ABORTED reports only Finished.
HRESULT WebView::on_navigation_completed(ICoreWebView2NavigationCompletedEventArgs* args) {
  if (!args) return S_OK;
  BOOL success = FALSE;
  args->get_IsSuccess(&success);
  COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
  if (!success) args->get_WebErrorStatus(&status);
  const bool canceled = !success && status == COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED;
  if (canceled) return S_OK;
  if (!first_load_finished_) {
    first_load_finished_ = true;
    for (const std::string& script : std::exchange(scripts_before_first_load_, {})) {
      run_script_now(script);
    }
  }
  // A response that became a download ends the navigation this way too, with no new document:
  // that is no failure.
  if (!success && status != COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED) {
    report_page_load(PageLoadEvent::Stage::Failed, false);
  }
  report_page_load(PageLoadEvent::Stage::Finished, false);
  return S_OK;
}

// Maps the three declared kinds to EngineProcessEnd, and any other value returns without a report.
// When the kind cannot be read, nothing is reported.
HRESULT WebView::on_process_failed(ICoreWebView2ProcessFailedEventArgs* args) {
  if (!args) return S_OK;
  COREWEBVIEW2_PROCESS_FAILED_KIND kind = COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED;
  if (FAILED(args->get_ProcessFailedKind(&kind))) return S_OK;
  EngineProcessEnd how = EngineProcessEnd::RenderCrashed;
  switch (kind) {
    case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
      // The engine has closed this web view; every call of it fails from now on.
      engine_gone_ = true;
      how = EngineProcessEnd::BrowserEnded;
      break;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
      how = EngineProcessEnd::RenderCrashed;
      break;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE:
      how = EngineProcessEnd::RenderUnresponsive;
      break;
    default:
      return S_OK;  // a helper process of later runtimes: the page itself goes on
  }
  // Reported from the loop, after the engine's event: the answer replaces this very web view.
  std::weak_ptr<WebView*> weak = self_;
  WebViewHost* host = &host_;
  // The backend is looked up when the posted task runs, so nothing is reported if no loop runs by
  // then.
  host_.post([weak, host, how, label = label_] {
    auto alive = weak.lock();
    if (!alive || !*alive) return;
    if (BackendEvents* events = host->events()) events->on_engine_process_ended(label, how);
  });
  return S_OK;
}

// Handlers are unregistered while view_ is still set, and then the controller is closed and every
// reference is dropped. The flags are cleared so that attach accepts the new environment and the
// new first load flushes the queue again. Scripts still queued are kept, and controller_attempts_
// is left as it stands.
void WebView::start_again(ComRef<ICoreWebView2Environment> environment, HWND parent,
                          std::string url) {
  for (auto& unregister : registrations_) unregister();
  registrations_.clear();
  // Closed by the engine already; Close lets go of its window all the same.
  if (controller_) controller_->Close();
  controller_.reset();
  view_.reset();
  environment_.reset();
  engine_gone_ = false;
  creation_failure_.reset();
  first_load_finished_ = false;
  start_url_ = std::move(url);
  attach(std::move(environment), parent);
}

// bridge_ hears of the committed document before the backend does. If args is null, the document
// is treated as a normal page.
HRESULT WebView::on_content_loading(ICoreWebView2ContentLoadingEventArgs* args) {
  BOOL error_page = FALSE;
  if (args) args->get_IsErrorPage(&error_page);
  bridge_.document_committed(error_page != FALSE);
  report_page_load(PageLoadEvent::Stage::Committed, error_page != FALSE);
  return S_OK;
}

// own is true when the current address is one own_origin_request_path recognises. Nothing is
// reported while the host has no events.
void WebView::report_page_load(PageLoadEvent::Stage stage, bool engine_error_page) {
  BackendEvents* events = host_.events();
  if (!events) return;
  std::string url = current_source();
  const bool own = own_origin_request_path(url).has_value();
  events->on_page_load(label_, {std::move(url), own, stage, engine_error_page});
}

// Before a view exists, the address only replaces start_url_, which the first navigation after the
// bridge script uses.
Result<void> WebView::navigate(std::string_view url) {
  if (!view_) {
    start_url_ = std::string(url);
    return {};
  }
  const HRESULT navigated = view_->Navigate(to_wide(url).c_str());
  if (FAILED(navigated)) return fail(hresult_text("Navigate", navigated));
  return {};
}

// Gives an empty string when there is no view or when get_Source fails.
std::string WebView::current_source() const {
  if (!view_) return {};
  CoTaskText source;
  if (FAILED(view_->get_Source(source.put()))) return {};
  return to_utf8(source.view());
}

void WebView::resize(const RECT& client) {
  bounds_ = client;
  if (controller_) controller_->put_Bounds(bounds_);
}

void WebView::parent_moved() {
  if (controller_) controller_->NotifyParentWindowPositionChanged();
}

void WebView::set_visible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  if (controller_) controller_->put_IsVisible(visible_ ? TRUE : FALSE);
}

void WebView::take_focus() {
  if (controller_) controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
}

// Scripts are queued while there is no view or while the first load is unfinished, and they run in
// queue order later. The result is always success, and errors from the page are not reported.
Result<void> WebView::eval_script(std::string_view script) {
  if (!view_ || !first_load_finished_) {
    scripts_before_first_load_.emplace_back(script);
    return {};
  }
  run_script_now(script);
  return {};
}

// The completion handler discards the script's result, and the HRESULT from ExecuteScript is not
// checked either.
void WebView::run_script_now(std::string_view script) {
  if (!view_) return;
  // The launcher ignores what its scripts give back.
  auto done = make_handler<ICoreWebView2ExecuteScriptCompletedHandler>(
      [](HRESULT, LPCWSTR) -> HRESULT { return S_OK; });
  view_->ExecuteScript(to_wide(script).c_str(), done.get());
}

}  // namespace qv::shell::win32
