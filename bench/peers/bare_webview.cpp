// The floor of the peer comparison (peers.py): a bare GTK 3 window with a WebKitGTK web view
// that loads one address. Ends on SIGTERM or when the window is closed.
//   qv_bench_bare_webview [--rendering launcher|engine-default] URL
// --rendering launcher (the default) draws as the launcher's window does (the same function sets
// it), so the launcher's ratio to this form is its own cost above the engine. engine-default
// leaves WebKitGTK's own setting, which peers.py also runs with compositing disabled through the
// engine's WEBKIT_DISABLE_COMPOSITING_MODE variable (the fastest WebKitGTK window here).

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>

#include "shell/gtk/rendering_policy.h"

int main(int argc, char** argv) {
  const char* url = nullptr;
  bool launcher_rendering = true;
  if (argc == 2) {
    url = argv[1];
  } else if (argc == 4 && std::strcmp(argv[1], "--rendering") == 0 &&
             (std::strcmp(argv[2], "launcher") == 0 ||
              std::strcmp(argv[2], "engine-default") == 0)) {
    launcher_rendering = std::strcmp(argv[2], "launcher") == 0;
    url = argv[3];
  }
  if (url == nullptr) {
    std::fprintf(stderr,
                 "usage: qv_bench_bare_webview [--rendering launcher|engine-default] URL\n");
    return 2;
  }
  gtk_init(nullptr, nullptr);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "bare WebKitGTK window");
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  GtkWidget* view = webkit_web_view_new();
  if (launcher_rendering) {
    qv::shell::gtk::apply_rendering_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)));
  }
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_unix_signal_add(
      SIGTERM,
      [](gpointer) -> gboolean {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
      },
      nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
