#pragma once
// A notification-area icon in its XEmbed form (GtkStatusIcon) with a popup menu: what tray
// hosts on plain X servers (such as trayer) show. Desktops of today show a StatusNotifierItem
// instead (status_notifier_item.h); notification_area_icon.h chooses between the two.

#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "shell/app.h"
#include "shell/gtk/tray_menu.h"
#include "shell/gtk/tray_owner.h"

namespace qv::shell::gtk {

class TrayIcon {
 public:
  TrayIcon(TrayOwner& owner, std::string id, const TrayBuilder& builder);
  ~TrayIcon();
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  const std::string& id() const { return id_; }
  // For tests and diagnostics: the native objects.
  GtkStatusIcon* status_icon() const { return icon_; }
  GtkMenu* menu() const { return menu_ ? menu_->widget() : nullptr; }
  // Whether an XEmbed tray host (the owner of the screen's system-tray selection) is there to
  // show the icon; the icon embeds in one as soon as it appears.
  bool host_present() const;

 private:
  static gboolean on_button_press(GtkStatusIcon*, GdkEventButton* event, gpointer self);
  static gboolean on_button_release(GtkStatusIcon*, GdkEventButton* event, gpointer self);
  static gboolean on_crossing(GtkWidget*, GdkEventCrossing* event, gpointer self);
  static gboolean on_motion(GtkWidget*, GdkEventMotion* event, gpointer self);
  static void on_embedded(GObject*, GParamSpec*, gpointer self);
  TrayIconEvent make_event(TrayIconEvent::Type type, double x, double y) const;
  void watch_pointer();
  void popup_menu(GdkEventButton* event);

  TrayOwner& owner_;
  std::string id_;
  GtkStatusIcon* icon_ = nullptr;   // owned: one reference
  std::unique_ptr<TrayMenu> menu_;  // null without a menu
  GtkWidget* plug_ = nullptr;       // the icon's embedded window, once the tray shows it
  bool menu_on_left_click_ = true;
};

}  // namespace qv::shell::gtk
