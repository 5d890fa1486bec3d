#include "shell/gtk/view_presses.h"

namespace qv::shell::gtk {

ViewPresses::ViewPresses(GtkWidget* view, PressTracker& tracker) : view_(view), tracker_(tracker) {
  // Before the view's own handlers, which stop the keys they send to the page.
  g_signal_connect(view_, "button-press-event", G_CALLBACK(on_button_press), this);
  g_signal_connect(view_, "key-press-event", G_CALLBACK(on_key_press), this);
  g_signal_connect(view_, "key-release-event", G_CALLBACK(on_key_release), this);
  g_signal_connect(view_, "focus-out-event", G_CALLBACK(on_focus_out), this);
}

ViewPresses::~ViewPresses() {
  g_signal_handlers_disconnect_by_data(view_, this);
}

gboolean ViewPresses::on_button_press(GtkWidget*, GdkEvent* event, gpointer self) {
  // GTK adds an event of its own for a double and a triple click: those are no more presses.
  if (event->type == GDK_BUTTON_PRESS) static_cast<ViewPresses*>(self)->tracker_.button_down();
  return FALSE;
}

gboolean ViewPresses::on_key_press(GtkWidget*, GdkEventKey* event, gpointer self) {
  static_cast<ViewPresses*>(self)->tracker_.key_down(event->hardware_keycode, event->time);
  return FALSE;
}

gboolean ViewPresses::on_key_release(GtkWidget*, GdkEventKey* event, gpointer self) {
  static_cast<ViewPresses*>(self)->tracker_.key_up(event->hardware_keycode, event->time);
  return FALSE;
}

gboolean ViewPresses::on_focus_out(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<ViewPresses*>(self)->tracker_.focus_lost();
  return FALSE;
}

}  // namespace qv::shell::gtk
