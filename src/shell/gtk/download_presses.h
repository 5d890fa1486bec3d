#pragma once
// Whether the user asked for a download: a page may start one download by itself (the first of
// the window, a file offered on load), and every further one only after a press of the user's
// in the page since the previous download started (see common/press_tracker.h: a held key's
// auto-repeat is one press, not many).

#include <gtk/gtk.h>

#include "shell/common/press_tracker.h"
#include "shell/gtk/view_presses.h"

namespace qv::shell::gtk {

class DownloadPresses {
 public:
  explicit DownloadPresses(GtkWidget* view) : feed_(view, presses_) {}
  DownloadPresses(const DownloadPresses&) = delete;
  DownloadPresses& operator=(const DownloadPresses&) = delete;

  // A download has started: true when it may be saved. Each call uses up the press before it.
  bool take();

 private:
  PressTracker presses_;
  ViewPresses feed_;  // into presses_
  bool first_ = true;
};

}  // namespace qv::shell::gtk
