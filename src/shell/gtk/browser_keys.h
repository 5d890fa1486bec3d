#pragma once
// The browser's keys in a window, as the web view on Windows has them: F5 and Ctrl+R reload,
// Alt+Left and Alt+Right and the mouse's back and forward buttons go through the history,
// Ctrl+plus, Ctrl+minus, Ctrl+0 and Ctrl with the wheel zoom, Ctrl+F opens the find bar. A key
// the page handles itself (its handler prevented the default) stays the page's.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>

#include "shell/gtk/browser_key_table.h"
#include "shell/gtk/find_bar.h"
#include "shell/gtk/page_key_watch.h"

namespace qv::shell::gtk {

class BrowserKeys {
 public:
  BrowserKeys(GtkWindow* window, WebKitWebView* view, FindBar& find);
  ~BrowserKeys();
  BrowserKeys(const BrowserKeys&) = delete;
  BrowserKeys& operator=(const BrowserKeys&) = delete;

  void act(BrowserAction action);

 private:
  static gboolean on_window_key(GtkWidget*, GdkEventKey* event, gpointer self);
  static gboolean on_button(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean on_scroll(GtkWidget*, GdkEventScroll* event, gpointer self);
  void zoom_by_wheel(double steps);

  GtkWindow* window_;
  WebKitWebView* view_;
  FindBar& find_;
  std::unique_ptr<PageKeyWatch> page_keys_;
  double wheel_steps_ = 0;  // smooth scrolling's part of a step not yet used
};

}  // namespace qv::shell::gtk
