#include "shell/gtk/find_bar.h"

#include <initializer_list>
#include <string>

namespace qv::shell::gtk {
namespace {

constexpr guint kMostMatches = 1000;
constexpr auto kOptions =
    static_cast<guint32>(WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND);

GtkWidget* icon_button(const char* icon, const char* tooltip) {
  GtkWidget* button = gtk_button_new_from_icon_name(icon, GTK_ICON_SIZE_BUTTON);
  gtk_widget_set_tooltip_text(button, tooltip);
  gtk_button_set_relief(GTK_BUTTON(button), GTK_RELIEF_NONE);
  gtk_widget_set_focus_on_click(button, FALSE);
  return button;
}

}  // namespace

FindBar::FindBar(WebKitWebView* view)
    : view_(view), finder_(webkit_web_view_get_find_controller(view)) {
  bar_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
  gtk_widget_set_name(bar_, "find-bar");
  gtk_container_set_border_width(GTK_CONTAINER(bar_), 4);

  entry_ = GTK_ENTRY(gtk_search_entry_new());
  gtk_entry_set_placeholder_text(entry_, "Find in page");
  gtk_entry_set_width_chars(entry_, 28);
  previous_ = icon_button("go-up-symbolic", "Previous match (Shift+Enter)");
  next_ = icon_button("go-down-symbolic", "Next match (Enter)");
  status_ = GTK_LABEL(gtk_label_new(""));
  close_ = icon_button("window-close-symbolic", "Close (Escape)");

  gtk_box_pack_start(GTK_BOX(bar_), GTK_WIDGET(entry_), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(bar_), previous_, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(bar_), next_, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(bar_), GTK_WIDGET(status_), FALSE, FALSE, 6);
  gtk_box_pack_end(GTK_BOX(bar_), close_, FALSE, FALSE, 0);
  gtk_widget_show_all(bar_);
  gtk_widget_hide(bar_);
  gtk_widget_set_no_show_all(bar_, TRUE);

  g_signal_connect(entry_, "changed", G_CALLBACK(on_changed), this);
  g_signal_connect(entry_, "key-press-event", G_CALLBACK(on_entry_key), this);
  g_signal_connect_swapped(previous_, "clicked",
                           G_CALLBACK(+[](FindBar* self) { self->previous(); }), this);
  g_signal_connect_swapped(next_, "clicked", G_CALLBACK(+[](FindBar* self) { self->next(); }),
                           this);
  g_signal_connect_swapped(close_, "clicked", G_CALLBACK(+[](FindBar* self) { self->close(); }),
                           this);
  g_signal_connect(finder_, "found-text", G_CALLBACK(on_found), this);
  g_signal_connect(finder_, "failed-to-find-text", G_CALLBACK(on_not_found), this);
}

FindBar::~FindBar() {
  g_signal_handlers_disconnect_by_data(finder_, this);
  g_signal_handlers_disconnect_by_data(entry_, this);
  for (GtkWidget* button : {previous_, next_, close_}) {
    g_signal_handlers_disconnect_by_data(button, this);
  }
}

GtkWidget* FindBar::wrap(GtkWidget* content) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(box), content, TRUE, TRUE, 0);
  gtk_box_pack_end(GTK_BOX(box), bar_, FALSE, FALSE, 0);
  gtk_widget_show(box);
  return box;
}

bool FindBar::is_open() const {
  return gtk_widget_get_visible(bar_);
}

std::string FindBar::status() const {
  return gtk_label_get_text(status_);
}

void FindBar::open() {
  gtk_widget_show(bar_);
  gtk_widget_grab_focus(GTK_WIDGET(entry_));  // selects the field's text
  search();
}

void FindBar::next() {
  if (!is_open()) return open();
  if (gtk_entry_get_text_length(entry_) > 0) webkit_find_controller_search_next(finder_);
}

void FindBar::previous() {
  if (!is_open()) return open();
  if (gtk_entry_get_text_length(entry_) > 0) webkit_find_controller_search_previous(finder_);
}

void FindBar::close() {
  if (!is_open()) return;
  webkit_find_controller_search_finish(finder_);
  gtk_widget_hide(bar_);
  set_status("", false);
  gtk_widget_grab_focus(GTK_WIDGET(view_));
}

void FindBar::search() {
  const char* text = gtk_entry_get_text(entry_);
  if (!text || !*text) {
    webkit_find_controller_search_finish(finder_);
    set_status("", false);
    return;
  }
  webkit_find_controller_search(finder_, text, kOptions, kMostMatches);
}

void FindBar::set_status(const std::string& text, bool failed) {
  gtk_label_set_text(status_, text.c_str());
  GtkStyleContext* style = gtk_widget_get_style_context(GTK_WIDGET(entry_));
  if (failed) {
    gtk_style_context_add_class(style, GTK_STYLE_CLASS_ERROR);
  } else {
    gtk_style_context_remove_class(style, GTK_STYLE_CLASS_ERROR);
  }
}

void FindBar::on_changed(GtkEditable*, gpointer self) {
  static_cast<FindBar*>(self)->search();
}

gboolean FindBar::on_entry_key(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* self = static_cast<FindBar*>(data);
  const bool shift = event->state & GDK_SHIFT_MASK;
  switch (event->keyval) {
    case GDK_KEY_Escape:
      self->close();
      return TRUE;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
      shift ? self->previous() : self->next();
      return TRUE;
    default:
      return FALSE;
  }
}

void FindBar::on_found(WebKitFindController*, guint count, gpointer self) {
  const std::string text = count == 1 ? "1 match" : std::to_string(count) + " matches";
  static_cast<FindBar*>(self)->set_status(text, false);
}

void FindBar::on_not_found(WebKitFindController*, gpointer self) {
  static_cast<FindBar*>(self)->set_status("No matches", true);
}

}  // namespace qv::shell::gtk
