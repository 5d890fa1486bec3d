#pragma once
// Printing on a page's request (window.print()), kept from trapping the user: a page may print
// only after the user has pressed a key or a button in its view since the last print, and the
// print dialog is an ordinary window (neither modal nor run in a loop of its own), so the tray's
// "Quit" and the rest of the application keep working while it is open. Closing this object
// closes the dialog.

#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>
#include <webkit2/webkit2.h>

#include "shell/gtk/gobject_ref.h"

namespace qv::shell::gtk {

class PagePrint {
 public:
  PagePrint(GtkWindow* parent, WebKitWebView* view);
  ~PagePrint();
  PagePrint(const PagePrint&) = delete;
  PagePrint& operator=(const PagePrint&) = delete;

  // The page asked to print: opens the print dialog when the page may print now. Always
  // handles the request (WebKit shows no dialog of its own).
  void requested(WebKitPrintOperation* operation);
  bool dialog_open() const { return dialog_ != nullptr; }

 private:
  static gboolean on_user_input(GtkWidget*, GdkEvent*, gpointer self);
  static void on_response(GtkDialog* dialog, gint response, gpointer self);
  void close_dialog();

  GtkWindow* parent_;
  WebKitWebView* view_;
  bool user_input_since_last_print_ = false;
  GtkWidget* dialog_ = nullptr;  // a toplevel: GTK holds it until gtk_widget_destroy
  GObjectRef<WebKitPrintOperation> operation_;
};

}  // namespace qv::shell::gtk
