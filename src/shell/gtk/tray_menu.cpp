/*
 * Builds a GtkMenu of plain labelled items from a Menu and reports the chosen item's id to the
 * TrayOwner. Each item widget carries its id as object data, which on_item_activate reads back.
 * The menu opens either at the pointer for a button event or at a point of the screen.
 */
#include "shell/gtk/tray_menu.h"

namespace qv::shell::gtk {

namespace {
constexpr const char* kItemIdKey = "qv-menu-item-id";
}

TrayMenu::TrayMenu(TrayOwner& owner, const Menu& menu) : owner_(owner) {
  menu_ = GTK_MENU(gtk_menu_new());
  // Sinks the floating reference, so the menu belongs to this object until the destructor's unref.
  g_object_ref_sink(menu_);
  for (const MenuItem& item : menu.items) {
    GtkWidget* widget = gtk_menu_item_new_with_label(item.label.c_str());
    gtk_widget_set_sensitive(widget, item.enabled);
    // The copied id is freed with g_free when the item widget is destroyed.
    g_object_set_data_full(G_OBJECT(widget), kItemIdKey, g_strdup(item.id.c_str()), g_free);
    g_signal_connect(widget, "activate", G_CALLBACK(on_item_activate), this);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu_), widget);
    gtk_widget_show(widget);
  }
}

TrayMenu::~TrayMenu() {
  // The handlers go before the widgets, so no activation can reach this object once it is gone.
  gtk_container_foreach(
      GTK_CONTAINER(menu_),
      [](GtkWidget* item, gpointer self) { g_signal_handlers_disconnect_by_data(item, self); },
      this);
  gtk_widget_destroy(GTK_WIDGET(menu_));
  g_object_unref(menu_);
}

void TrayMenu::popup(const GdkEvent* trigger) {
  gtk_menu_popup_at_pointer(menu_, trigger);
}

void TrayMenu::popup_at(int x, int y) {
  // A 1 by 1 rectangle at the point, with both gravities north-west, puts the menu's top-left
  // corner on the point.
  GdkRectangle point{x, y, 1, 1};
  gtk_menu_popup_at_rect(menu_, gdk_screen_get_root_window(gdk_screen_get_default()), &point,
                         GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, nullptr);
}

void TrayMenu::on_item_activate(GtkMenuItem* item, gpointer self) {
  const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), kItemIdKey));
  // An item without an id reaches the owner as an empty string.
  static_cast<TrayMenu*>(self)->owner_.tray_menu_chosen(id ? id : "");
}

}  // namespace qv::shell::gtk
