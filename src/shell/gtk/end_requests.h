#pragma once
// The launcher's own ends that the session or the system asks for, turned into one end request
// on the loop thread: SIGTERM (a logout, a shutdown), SIGINT, SIGHUP, and the loss of the
// display connection.
//
// A lost X connection leaves no loop to come back to: every later X call fails. The request is
// then answered inside the error handler, which runs the loop's other sources (posted tasks,
// the application's own threads' requests) until the application has ended its loop, and then
// ends the process with the loop's exit code.

#include <glib.h>

#include <functional>

namespace qv::shell::gtk {

class EndRequests {
 public:
  struct Hooks {
    std::function<void()> request_end;  // on the loop thread
    std::function<bool()> loop_ended;   // true once the application has ended its loop
    std::function<int()> exit_code;     // the loop's exit code, once it has ended
  };
  // Takes over SIGTERM, SIGINT and SIGHUP for the process and the X connection's error handler.
  explicit EndRequests(Hooks hooks);
  ~EndRequests();
  EndRequests(const EndRequests&) = delete;
  EndRequests& operator=(const EndRequests&) = delete;

 private:
  static gboolean on_signal(gpointer self);
  void watch_display();

  Hooks hooks_;
  guint signal_sources_[3] = {0, 0, 0};
};

}  // namespace qv::shell::gtk
