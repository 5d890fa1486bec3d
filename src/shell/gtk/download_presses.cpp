#include "shell/gtk/download_presses.h"

#include <algorithm>
#include <utility>

namespace qv::shell::gtk {

DownloadPresses::DownloadPresses(GtkWidget* view) : view_(view) {
  g_signal_connect(view_, "button-press-event", G_CALLBACK(on_button), this);
  g_signal_connect(view_, "key-press-event", G_CALLBACK(on_key_press), this);
  g_signal_connect(view_, "key-release-event", G_CALLBACK(on_key_release), this);
  g_signal_connect(view_, "focus-out-event", G_CALLBACK(on_focus_out), this);
}

DownloadPresses::~DownloadPresses() {
  g_signal_handlers_disconnect_by_data(view_, this);
}

bool DownloadPresses::take() {
  return std::exchange(armed_, false);
}

gboolean DownloadPresses::on_button(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<DownloadPresses*>(self)->armed_ = true;
  return FALSE;  // the page gets every event as usual
}

gboolean DownloadPresses::on_key_press(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* self = static_cast<DownloadPresses*>(data);
  const std::pair<guint16, guint32> press{event->hardware_keycode, event->time};
  auto& recent = self->recent_presses_;
  if (std::find(recent.begin(), recent.end(), press) != recent.end()) return FALSE;
  recent.push_back(press);
  if (recent.size() > 16) recent.pop_front();
  if (self->keys_down_.insert(event->hardware_keycode).second) self->armed_ = true;
  return FALSE;
}

gboolean DownloadPresses::on_key_release(GtkWidget*, GdkEventKey* event, gpointer self) {
  static_cast<DownloadPresses*>(self)->keys_down_.erase(event->hardware_keycode);
  return FALSE;
}

gboolean DownloadPresses::on_focus_out(GtkWidget*, GdkEvent*, gpointer self) {
  // The releases of keys held now go elsewhere: they count as up, so their next press counts.
  static_cast<DownloadPresses*>(self)->keys_down_.clear();
  return FALSE;
}

}  // namespace qv::shell::gtk
