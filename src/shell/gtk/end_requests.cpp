#include "shell/gtk/end_requests.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>

#include <atomic>
#include <cstdio>

namespace qv::shell::gtk {
namespace {

constexpr int kEndSignals[3] = {SIGTERM, SIGINT, SIGHUP};

// The X error handlers are the process's, not an object's: the one live EndRequests.
std::atomic<EndRequests::Hooks*> g_display_hooks{nullptr};
bool g_display_lost = false;  // loop thread only

gboolean request_end_from_loop(gpointer data) {
  auto* hooks = static_cast<EndRequests::Hooks*>(data);
  if (hooks == g_display_hooks.load() && hooks->request_end) hooks->request_end();
  return G_SOURCE_REMOVE;
}

// Called by Xlib from inside the X call that found the connection gone, on the loop thread,
// maybe from inside a source's own preparation: the request is made from the loop.
int on_display_lost(Display* display) {
  (void)display;
  EndRequests::Hooks* hooks = g_display_hooks.load();
  if (hooks == nullptr || g_display_lost) return 0;
  g_display_lost = true;
  std::fputs("the connection to the display was lost: ending\n", stderr);
  g_idle_add_full(G_PRIORITY_HIGH, &request_end_from_loop, hooks, nullptr);
  return 0;
}

// Xlib's own follow-up to the handler above would end the process at once. Returning leaves
// the connection marked as broken: later X calls fail without a word.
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

bool EndRequests::display_lost() {
  return g_display_lost;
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
