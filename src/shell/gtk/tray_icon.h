#pragma once
// A notification-area icon: an XEmbed tray icon (GtkStatusIcon) with a popup menu. It is the
// one form that tray hosts on plain X servers (such as trayer) show.

#include <gtk/gtk.h>

#include <string>

#include "shell/app.h"

namespace qv::shell::gtk {

class TrayOwner {
 public:
  virtual ~TrayOwner() = default;
  virtual void tray_menu_chosen(const std::string& item_id) = 0;
  virtual void tray_icon_event(const std::string& tray_id, const TrayIconEvent& event) = 0;
};

class TrayIcon {
 public:
  TrayIcon(TrayOwner& owner, std::string id, const TrayBuilder& builder);
  ~TrayIcon();
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  const std::string& id() const { return id_; }
  // For tests and diagnostics: the native objects.
  GtkStatusIcon* status_icon() const { return icon_; }
  GtkMenu* menu() const { return menu_; }

 private:
  static gboolean on_button_press(GtkStatusIcon*, GdkEventButton* event, gpointer self);
  static gboolean on_button_release(GtkStatusIcon*, GdkEventButton* event, gpointer self);
  static gboolean on_crossing(GtkWidget*, GdkEventCrossing* event, gpointer self);
  static gboolean on_motion(GtkWidget*, GdkEventMotion* event, gpointer self);
  static void on_embedded(GObject*, GParamSpec*, gpointer self);
  static void on_item_activate(GtkMenuItem* item, gpointer self);
  TrayIconEvent make_event(TrayIconEvent::Type type, double x, double y) const;
  void watch_pointer();
  void popup_menu(GdkEventButton* event);

  TrayOwner& owner_;
  std::string id_;
  GtkStatusIcon* icon_ = nullptr;  // owned: one reference
  GtkMenu* menu_ = nullptr;        // owned: one (sunk) reference; null without a menu
  GtkWidget* plug_ = nullptr;      // the icon's embedded window, once the tray shows it
  bool menu_on_left_click_ = true;
};

}  // namespace qv::shell::gtk
