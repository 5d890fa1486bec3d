#include "shell/gtk/end_requests.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

namespace qv::shell::gtk {
namespace {

constexpr int kEndSignals[3] = {SIGTERM, SIGINT, SIGHUP};

// The X error handlers are the process's, not an object's: the one live EndRequests.
std::atomic<EndRequests::Hooks*> g_display_hooks{nullptr};
bool g_display_lost = false;  // loop thread only

[[noreturn]] void end_process(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  // Whatever runs at a normal exit would touch the dead connection again.
  ::_exit(code);
}

// Called by Xlib from inside the X call that found the connection gone, on the loop thread.
int on_display_lost(Display* display) {
  (void)display;
  EndRequests::Hooks* hooks = g_display_hooks.load();
  // A nested X call of the end itself (hiding the windows) fails here again: it just returns.
  if (hooks == nullptr || g_display_lost) return 0;
  g_display_lost = true;
  std::fputs("the connection to the display was lost: ending\n", stderr);
  hooks->request_end();
  // The X source is the one being dispatched, so it does not run again; the posted tasks and
  // the other sources do, until the application has ended its loop.
  while (!hooks->loop_ended()) g_main_context_iteration(nullptr, TRUE);
  end_process(hooks->exit_code());
}

// Xlib's own follow-up to the handler above would end the process at once.
void keep_running_after_display_lost(Display* display, void* data) {
  (void)display;
  (void)data;
}

}  // namespace

EndRequests::EndRequests(Hooks hooks) : hooks_(std::move(hooks)) {
  for (int i = 0; i < 3; ++i)
    signal_sources_[i] = g_unix_signal_add(kEndSignals[i], &on_signal, this);
  watch_display();
}

EndRequests::~EndRequests() {
  for (guint source : signal_sources_) {
    if (source != 0) g_source_remove(source);
  }
  EndRequests::Hooks* mine = &hooks_;
  g_display_hooks.compare_exchange_strong(mine, nullptr);
}

gboolean EndRequests::on_signal(gpointer self) {
  auto* requests = static_cast<EndRequests*>(self);
  if (requests->hooks_.request_end) requests->hooks_.request_end();
  return G_SOURCE_CONTINUE;  // a second signal asks again; the application decides
}

void EndRequests::watch_display() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return;
  g_display_hooks.store(&hooks_);
  XSetIOErrorHandler(&on_display_lost);
  XSetIOErrorExitHandler(gdk_x11_display_get_xdisplay(display), &keep_running_after_display_lost,
                         nullptr);
}

}  // namespace qv::shell::gtk
