#pragma once
// Sends the addresses that leave the application (see links/link_route.h) to the desktop's default
// handler for them, and keeps the window on its page: no blank page, no error page, no second
// web view. The application's own pages asked for in a new window open in this one.
//
// A page could otherwise flood the desktop with programs, so an address goes out only on the
// user's action: the engine must count the request as a user gesture, and the user must have
// pressed a key or a mouse button in the page since the last address went out (a held key's
// repeats are no new press; see common/press_tracker.h).

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "shell/common/press_gate.h"
#include "shell/gtk/gobject_ref.h"
#include "shell/gtk/launch_failure_notice.h"
#include "shell/gtk/view_presses.h"

namespace qv::shell::gtk {

class ExternalLinks {
 public:
  ExternalLinks(GtkWindow* window, WebKitWebView* view);
  ~ExternalLinks();  // cancels launches still under way and closes a failure's message
  ExternalLinks(const ExternalLinks&) = delete;
  ExternalLinks& operator=(const ExternalLinks&) = delete;

  // Takes a policy decision of the view when it is about an address that must not stay with
  // the engine; false leaves the decision to others.
  bool decide(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);

 private:
  // window.open() asks for the new view itself, without a policy decision first.
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self);
  // Sends what a new window was asked for where it belongs; never makes one.
  void route_new_window_request(WebKitNavigationAction* action);
  bool take_user_action(WebKitNavigationAction* action);
  void launch(const std::string& uri);

  GtkWindow* window_;
  WebKitWebView* view_;
  PressGate presses_;
  ViewPresses press_feed_;  // into presses_
  GObjectRef<GCancellable> launches_;
  // Shared with launches under way, which may end after this object: they tell it only while
  // it lives.
  std::shared_ptr<LaunchFailureNotice> notice_;
};

}  // namespace qv::shell::gtk
