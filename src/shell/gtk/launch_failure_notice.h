#pragma once
// Tells the user that an address could not be handed to any program (the desktop has no handler
// for its scheme), so that a click on such a link is not met by silence. A small message window
// over the application's window, not modal; a second failure replaces the first message.
// Closing this object closes the message.

#include <gtk/gtk.h>

#include <string>

namespace qv::shell::gtk {

class LaunchFailureNotice {
 public:
  explicit LaunchFailureNotice(GtkWindow* parent) : parent_(parent) {}
  ~LaunchFailureNotice();
  LaunchFailureNotice(const LaunchFailureNotice&) = delete;
  LaunchFailureNotice& operator=(const LaunchFailureNotice&) = delete;

  void show(const std::string& uri, const std::string& reason);
  GtkWidget* dialog() const { return dialog_; }

 private:
  void close();

  GtkWindow* parent_;
  GtkWidget* dialog_ = nullptr;  // a toplevel: GTK holds it until gtk_widget_destroy
};

}  // namespace qv::shell::gtk
