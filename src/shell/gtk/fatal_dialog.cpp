#include "shell/gtk/fatal_dialog.h"

#include <gtk/gtk.h>
#include <unistd.h>

#include <string>

#include "shell/gtk/end_requests.h"
#include "shell/gtk/gobject_ref.h"

namespace qv::shell::gtk {
namespace {

constexpr guint kDisplayCheckMs = 250;

// The dialog's own loop, ended by its answer, its destruction or the display's loss (the
// backend's handler keeps the process running then, and no answer could ever come).
struct DialogWait {
  GMainLoop* loop = nullptr;
  guint display_check = 0;

  static void on_answer(GtkDialog*, gint, gpointer self) {
    g_main_loop_quit(static_cast<DialogWait*>(self)->loop);
  }
  static gboolean on_display_check(gpointer self) {
    if (!EndRequests::display_lost()) return G_SOURCE_CONTINUE;
    auto* wait = static_cast<DialogWait*>(self);
    wait->display_check = 0;
    g_main_loop_quit(wait->loop);
    return G_SOURCE_REMOVE;
  }
};

// Text that GTK shows as it is: a path in the report may hold bytes that are not UTF-8.
std::string shown_text(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  GText valid(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
  return valid ? std::string(valid.get()) : std::string();
}

}  // namespace

void show_fatal_dialog(std::string_view title, std::string_view text) {
  if (::gettid() != ::getpid() || EndRequests::display_lost()) return;
  // Before the backend has set GTK up, this does; afterwards it only says whether the display is
  // open. Without a display it fails at once and standard error is all there is.
  if (!gtk_init_check(nullptr, nullptr)) return;
  const std::string message = shown_text(text);
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                             GTK_BUTTONS_CLOSE, "%s", message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), shown_text(title).c_str());
  // No parent: the program's own windows may be hidden, or the broken part. Kept in sight.
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_urgency_hint(GTK_WINDOW(dialog), TRUE);

  DialogWait wait;
  wait.loop = g_main_loop_new(nullptr, FALSE);
  g_signal_connect(dialog, "response", G_CALLBACK(&DialogWait::on_answer), &wait);
  wait.display_check = g_timeout_add(kDisplayCheckMs, &DialogWait::on_display_check, &wait);
  gtk_widget_show(dialog);
  gtk_window_present(GTK_WINDOW(dialog));
  g_main_loop_run(wait.loop);
  if (wait.display_check) g_source_remove(wait.display_check);
  g_signal_handlers_disconnect_by_data(dialog, &wait);
  g_main_loop_unref(wait.loop);
  if (EndRequests::display_lost()) return;  // destroying it would touch the dead connection
  gtk_widget_destroy(dialog);
  gdk_display_flush(gdk_display_get_default());
}

}  // namespace qv::shell::gtk
