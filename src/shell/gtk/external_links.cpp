#include "shell/gtk/external_links.h"

#include <memory>

#include "shell/gtk/handed_program.h"
#include "shell/gtk/link_rules.h"
#include "shell/links/desktop_address.h"

namespace qv::shell::gtk {
namespace {

using links::LinkRoute;

// The user hears of an address that no program took.
void tell_failure(const std::string& uri, const std::weak_ptr<LaunchFailureNotice>& notice_of,
                  const GError* error) {
  // Cancelled: the window closed.
  if (error == nullptr || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
  auto notice = notice_of.lock();
  if (!notice) return;
  std::string reason = error->message;
  // A desktop without a handler for the scheme is the common failure.
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED) ||
      g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND)) {
    // GIO's own words ("Operation not supported") would tell the user nothing.
    const char* scheme = g_uri_peek_scheme(uri.c_str());
    reason = std::string("No program is set up for \u201c") + (scheme ? scheme : "") +
             ":\u201d addresses.";
  }
  notice->show(uri, reason);
}

}  // namespace

ExternalLinks::ExternalLinks(GtkWindow* window, WebKitWebView* view)
    : window_(window),
      view_(view),
      press_feed_(GTK_WIDGET(view), presses_.presses()),
      launches_(GObjectRef<GCancellable>::adopt(g_cancellable_new())),
      notice_(std::make_shared<LaunchFailureNotice>(window)) {
  g_signal_connect(view_, "create", G_CALLBACK(on_create), this);
}

ExternalLinks::~ExternalLinks() {
  g_signal_handlers_disconnect_by_data(view_, this);
  g_cancellable_cancel(launches_.get());
}

bool ExternalLinks::take_user_action(WebKitNavigationAction* action) {
  // The press is looked at only for what the engine counts as the user's.
  if (!webkit_navigation_action_is_user_gesture(action)) return false;
  return presses_.take(PressGate::Clock::now());
}

bool ExternalLinks::decide(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return false;
  }
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    route_new_window_request(action);
    return true;
  }
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  switch (links::route_navigation(uri ? uri : "", desktop_link_rules())) {
    case LinkRoute::Window:
      return false;  // the engine goes on as usual
    case LinkRoute::Desktop:
      webkit_policy_decision_ignore(decision);
      if (take_user_action(action)) launch(uri);
      return true;
    case LinkRoute::Refused:
      webkit_policy_decision_ignore(decision);
      return true;
  }
  return false;
}

GtkWidget* ExternalLinks::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self) {
  static_cast<ExternalLinks*>(self)->route_new_window_request(action);
  return nullptr;  // the engine makes no view, and window.open() gives the page null
}

void ExternalLinks::route_new_window_request(WebKitNavigationAction* action) {
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* raw = webkit_uri_request_get_uri(request);
  const std::string uri = raw ? raw : "";
  const char* current = webkit_web_view_get_uri(view_);
  switch (links::route_new_window(uri, current ? current : "", desktop_link_rules())) {
    case LinkRoute::Window:
      webkit_web_view_load_request(view_, request);
      break;
    case LinkRoute::Desktop:
      if (take_user_action(action)) launch(uri);
      break;
    case LinkRoute::Refused:
      break;
  }
}

void ExternalLinks::launch(const std::string& target) {
  const std::string uri = links::desktop_address(target);
  // Through the display's launch context, so that the program started gets the focus and the
  // startup notification.
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  auto context =
      GObjectRef<GdkAppLaunchContext>::adopt(gdk_display_get_app_launch_context(display));
  gdk_app_launch_context_set_timestamp(context.get(), gtk_get_current_event_time());
  hand_to_default_program(uri, G_APP_LAUNCH_CONTEXT(context.get()), launches_.get(),
                          [uri, notice = std::weak_ptr(notice_)](const GError* error) {
                            tell_failure(uri, notice, error);
                          });
}

}  // namespace qv::shell::gtk
