#pragma once
// Whether the user asked for a download: a page may start one download by itself (the first of
// the window, a file offered on load), and every further one only after a press of the user's
// in the page since the previous download started. A press is a mouse button press, or a key
// press of a key that was up before: a held key's auto-repeat is one press, not many.

#include <gtk/gtk.h>

#include <deque>
#include <set>
#include <utility>

namespace qv::shell::gtk {

class DownloadPresses {
 public:
  explicit DownloadPresses(GtkWidget* view);
  ~DownloadPresses();
  DownloadPresses(const DownloadPresses&) = delete;
  DownloadPresses& operator=(const DownloadPresses&) = delete;

  // A download has started: true when it may be saved. Each call uses up the press before it.
  bool take();

 private:
  static gboolean on_button(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer self);
  static gboolean on_key_release(GtkWidget*, GdkEventKey* event, gpointer self);
  static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer self);

  GtkWidget* view_;
  bool armed_ = true;
  std::set<guint16> keys_down_;  // hardware key codes, as the repeats carry the same one
  // The engine sends a key the page left alone through the window once more, often after its
  // release: the same key and time stamp is that one press, seen again.
  std::deque<std::pair<guint16, guint32>> recent_presses_;
};

}  // namespace qv::shell::gtk
