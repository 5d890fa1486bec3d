/*
 * Shows at most one non-modal message dialog over the parent window, naming the address that found
 * no program and the reason. show replaces any open dialog. The dialog's response, a second show
 * and the destructor all destroy it through close.
 */
#include "shell/gtk/launch_failure_notice.h"

#include <utility>

namespace qv::shell::gtk {
namespace {

// Enough to recognise the address; a page's overlong one would not fit the message.
constexpr glong kShownCharacters = 200;

// Counts characters, not bytes, so the cut never splits a UTF-8 sequence. A 250-character address
// keeps its first 200 characters plus an ellipsis, and an invalid one shows as nothing.
std::string shortened(const std::string& uri) {
  if (!g_utf8_validate(uri.c_str(), -1, nullptr)) return "";
  if (g_utf8_strlen(uri.c_str(), -1) <= kShownCharacters) return uri;
  const char* end = g_utf8_offset_to_pointer(uri.c_str(), kShownCharacters);
  return std::string(uri.c_str(), end) + "\u2026";
}

}  // namespace

LaunchFailureNotice::~LaunchFailureNotice() {
  close();
}

void LaunchFailureNotice::show(const std::string& uri, const std::string& reason) {
  close();
  dialog_ = gtk_message_dialog_new(parent_, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_INFO,
                                   GTK_BUTTONS_CLOSE,
                                   "No application on this computer opens "
                                   "this link");
  // Plain text, never markup: the address comes from a page.
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog_), "%s\n\n%s",
                                           shortened(uri).c_str(), reason.c_str());
  gtk_window_set_modal(GTK_WINDOW(dialog_), FALSE);
  g_signal_connect(dialog_, "response", G_CALLBACK(+[](GtkDialog*, gint, gpointer self) {
                     static_cast<LaunchFailureNotice*>(self)->close();
                   }),
                   this);
  gtk_widget_show(dialog_);
}

void LaunchFailureNotice::close() {
  if (!dialog_) return;
  // Disconnects before destroying so the response handler cannot call back in; exchange clears the
  // field first.
  g_signal_handlers_disconnect_by_data(dialog_, this);
  gtk_widget_destroy(std::exchange(dialog_, nullptr));
}

}  // namespace qv::shell::gtk
