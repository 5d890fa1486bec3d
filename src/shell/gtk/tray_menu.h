#pragma once
// The popup menu of a notification-area icon as a GtkMenu: shown by the XEmbed icon, and by a
// StatusNotifierItem whose host asks the item to show its own menu.

#include <gtk/gtk.h>

#include "shell/app.h"
#include "shell/gtk/tray_owner.h"

namespace qv::shell::gtk {

class TrayMenu {
 public:
  TrayMenu(TrayOwner& owner, const Menu& menu);
  ~TrayMenu();
  TrayMenu(const TrayMenu&) = delete;
  TrayMenu& operator=(const TrayMenu&) = delete;

  GtkMenu* widget() const { return menu_; }
  // At the pointer, for the button event that asked for it.
  void popup(const GdkEvent* trigger);
  // At a point of the screen (root window coordinates), when no event of ours asked for it.
  void popup_at(int x, int y);

 private:
  static void on_item_activate(GtkMenuItem* item, gpointer self);

  TrayOwner& owner_;
  GtkMenu* menu_ = nullptr;  // owned: one (sunk) reference
};

}  // namespace qv::shell::gtk
