/*
 * Hands an address to a default program by one of two paths: through the desktop portal, or by
 * finding the handler with GIO and starting it directly. The async entry puts the address, a held
 * launch context and the callback into a heap Handing. Ownership of that Handing passes through
 * the GIO call to whichever callback ends the request, and that callback frees it after calling
 * done. The synchronous entry takes the same two paths without any callback.
 */
#include "shell/gtk/handed_program.h"

#include <gio/gdesktopappinfo.h>

#include <memory>
#include <utility>

#include "shell/gtk/gobject_ref.h"

namespace qv::shell::gtk {
namespace {

// Where GIO itself goes through the desktop portal: in a Flatpak sandbox, or when told to.
bool through_portal() {
  const char* told = g_getenv("GIO_USE_PORTALS");
  return (told != nullptr && g_str_equal(told, "1")) ||
         g_file_test("/.flatpak-info", G_FILE_TEST_EXISTS);
}

// Runs once the desktop program's process is spawned; the watch then reaps exactly that pid when
// it exits, a job that the spawn flags in start leave to this code.
void on_started(GDesktopAppInfo*, GPid pid, gpointer) {
  // Waits for this pid alone; the watch goes with the program's end.
  g_child_watch_add(
      pid, [](GPid ended, gint, gpointer) { g_spawn_close_pid(ended); }, nullptr);
}

// Desktop entries are spawned unreaped with on_started attached, while any other GAppInfo goes
// through GIO's plain launch. The one-element list only borrows the string, so g_list_free
// releases just the node.
bool start(GAppInfo* program, const std::string& uri, GAppLaunchContext* context, GError** error) {
  GList* uris = g_list_prepend(nullptr, const_cast<char*>(uri.c_str()));
  gboolean started = FALSE;
  if (G_IS_DESKTOP_APP_INFO(program)) {
    started = g_desktop_app_info_launch_uris_as_manager(
        G_DESKTOP_APP_INFO(program), uris, context,
        static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr, nullptr,
        on_started, nullptr, error);
  } else {
    started = g_app_info_launch_uris(program, uris, context, error);
  }
  g_list_free(uris);
  return started;
}

struct Handing {
  std::string uri;
  GObjectRef<GAppLaunchContext> context;
  HandedOver done;
};

void on_program_found(GObject* file, GAsyncResult* result, gpointer data) {
  // Takes back ownership of the Handing released in hand_to_default_program, so it is deleted
  // after done returns, on every path.
  const std::unique_ptr<Handing> handing(static_cast<Handing*>(data));
  GErrorSlot error;
  const auto program = GObjectRef<GAppInfo>::adopt(
      g_file_query_default_handler_finish(G_FILE(file), result, error.out()));
  // Without a program, the query's error stays set and goes to done; with one, start's outcome
  // does.
  if (program) start(program.get(), handing->uri, handing->context.get(), error.out());
  handing->done(*error.out());
}

void on_portal_done(GObject*, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<Handing> handing(static_cast<Handing*>(data));
  GErrorSlot error;
  g_app_info_launch_default_for_uri_finish(result, error.out());
  handing->done(*error.out());
}

}  // namespace

void hand_to_default_program(const std::string& uri, GAppLaunchContext* context,
                             GCancellable* cancellable, HandedOver done) {
  auto handing = std::make_unique<Handing>(
      Handing{uri, GObjectRef<GAppLaunchContext>::retain(context), std::move(done)});
  if (through_portal()) {
    g_app_info_launch_default_for_uri_async(uri.c_str(), context, cancellable, on_portal_done,
                                            handing.release());
    return;
  }
  // The scheme's program first, then the one for the content's type.
  const auto file = GObjectRef<GFile>::adopt(g_file_new_for_uri(uri.c_str()));
  g_file_query_default_handler_async(file.get(), G_PRIORITY_DEFAULT, cancellable, on_program_found,
                                     handing.release());
}

bool hand_to_default_program_now(const std::string& uri, GAppLaunchContext* context,
                                 GError** error) {
  if (through_portal()) return g_app_info_launch_default_for_uri(uri.c_str(), context, error);
  const auto file = GObjectRef<GFile>::adopt(g_file_new_for_uri(uri.c_str()));
  const auto program =
      GObjectRef<GAppInfo>::adopt(g_file_query_default_handler(file.get(), nullptr, error));
  return program && start(program.get(), uri, context, error);
}

}  // namespace qv::shell::gtk
