#pragma once
// The launcher's own ends that the session or the system asks for, turned into one end request
// on the loop thread: SIGTERM (a logout, a shutdown), SIGINT, SIGHUP, and the loss of the
// display connection.
//
// A lost X connection would end the process at once (Xlib's default, and GDK's): the launcher
// keeps running instead, with every later X call failing quietly, until the application has
// answered the request and ended its loop. The process then ends without the usual clean-up,
// which would touch the dead connection again (see display_lost).

#include <glib.h>

#include <functional>

namespace qv::shell::gtk {

class EndRequests {
 public:
  struct Hooks {
    std::function<void()> request_end;  // on the loop thread
  };
  // Takes over SIGTERM, SIGINT and SIGHUP for the process and the X connection's error handler.
  explicit EndRequests(Hooks hooks);
  ~EndRequests();
  EndRequests(const EndRequests&) = delete;
  EndRequests& operator=(const EndRequests&) = delete;

  // True once the X connection is gone; the loop's end must then end the process at once.
  static bool display_lost();

 private:
  static gboolean on_signal(gpointer self);
  void watch_display();

  Hooks hooks_;
  guint signal_sources_[3] = {0, 0, 0};
};

}  // namespace qv::shell::gtk
