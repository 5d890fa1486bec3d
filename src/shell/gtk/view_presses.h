#pragma once
// Tells a PressTracker of the user's presses in a view: its mouse button presses, its keys going
// down and up, and its loss of the keyboard. Every event goes on to the page as usual.

#include <gtk/gtk.h>

#include "shell/common/press_tracker.h"

namespace qv::shell::gtk {

class ViewPresses {
 public:
  // `tracker` outlives this object.
  ViewPresses(GtkWidget* view, PressTracker& tracker);
  ~ViewPresses();
  ViewPresses(const ViewPresses&) = delete;
  ViewPresses& operator=(const ViewPresses&) = delete;

 private:
  static gboolean on_button_press(GtkWidget*, GdkEvent* event, gpointer self);
  static gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer self);
  static gboolean on_key_release(GtkWidget*, GdkEventKey* event, gpointer self);
  static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer self);

  GtkWidget* view_;
  PressTracker& tracker_;
};

}  // namespace qv::shell::gtk
