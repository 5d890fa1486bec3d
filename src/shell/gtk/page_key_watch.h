#pragma once
// Tells which Alt+Left and Alt+Right presses the page left alone. The engine takes the arrows
// for scrolling even with Alt held and never hands them back unhandled, so the page itself is
// watched: a script in a world of our own, which the page's scripts cannot reach, sees each
// trusted key press after the page's handlers have run and reports those that none of them
// prevented.

#include <webkit2/webkit2.h>

#include <functional>

namespace qv::shell::gtk {

class PageKeyWatch {
 public:
  // `unhandled` gets the key as GDK names it (GDK_KEY_Left or GDK_KEY_Right) with Alt held.
  PageKeyWatch(WebKitWebView* view, std::function<void(guint keyval, GdkModifierType)> unhandled);
  ~PageKeyWatch();
  PageKeyWatch(const PageKeyWatch&) = delete;
  PageKeyWatch& operator=(const PageKeyWatch&) = delete;

 private:
  static void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);

  WebKitUserContentManager* content_;  // the view's, which holds it
  std::function<void(guint, GdkModifierType)> unhandled_;
};

}  // namespace qv::shell::gtk
