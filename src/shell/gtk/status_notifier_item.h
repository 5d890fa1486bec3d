#pragma once
// A notification-area icon in the form that today's desktops show (KDE Plasma, GNOME with the
// AppIndicator extension, most Wayland panels): an org.kde.StatusNotifierItem object on the
// session bus with its menu as com.canonical.dbusmenu, registered with the desktop's
// org.kde.StatusNotifierWatcher. The panel draws the icon from pixels sent over the bus and the
// menu itself, and calls the item back for clicks.
//
// Each item has a bus connection of its own: its name goes with the object, so the watcher
// sees the item vanish as soon as it is destroyed.

#include <gio/gio.h>

#include <memory>
#include <string>

#include "shell/app.h"
#include "shell/gtk/dbus_menu.h"
#include "shell/gtk/gobject_ref.h"
#include "shell/gtk/tray_menu.h"
#include "shell/gtk/tray_owner.h"

namespace qv::shell::gtk {

inline constexpr const char* kStatusNotifierWatcher = "org.kde.StatusNotifierWatcher";

class StatusNotifierItem {
 public:
  struct Identity {
    std::string item_id;  // the Id property: the application's identifier
    std::string title;    // the Title property: the application's name
  };

  // Connects, exports the objects, takes the item's bus name and registers with the watcher;
  // an error when the bus cannot be reached or refuses the objects.
  static Result<std::unique_ptr<StatusNotifierItem>> create(TrayOwner& owner, std::string tray_id,
                                                            const TrayBuilder& builder,
                                                            Identity identity);
  ~StatusNotifierItem();
  StatusNotifierItem(const StatusNotifierItem&) = delete;
  StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

  // The well-known name the item is registered under, e.g. org.kde.StatusNotifierItem-42-1.
  const std::string& bus_name() const { return bus_name_; }
  // The watcher has accepted the registration.
  bool registered() const { return registered_; }
  // The watcher has answered the registration with an error: no panel shows the item.
  bool refused() const { return refused_; }
  // The menu the item shows itself when a host asks it to (ContextMenu); null without a menu.
  GtkMenu* menu() const { return popup_menu_ ? popup_menu_->widget() : nullptr; }

 private:
  StatusNotifierItem(TrayOwner& owner, std::string tray_id, const TrayBuilder& builder,
                     Identity identity, GObjectRef<GDBusConnection> bus);
  Result<void> export_objects();
  void register_with_watcher();
  void report_click(MouseButton button, int x, int y);
  void handle(const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation);
  GVariant* property(const std::string& name) const;

  static void on_method_call(GDBusConnection*, const gchar* sender, const gchar* path,
                             const gchar* interface, const gchar* method, GVariant* parameters,
                             GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* on_get_property(GDBusConnection*, const gchar* sender, const gchar* path,
                                   const gchar* interface, const gchar* property, GError** error,
                                   gpointer self);
  static void on_name_acquired(GDBusConnection*, const gchar* name, gpointer self);
  static void on_registered(GObject* bus, GAsyncResult* result, gpointer self);

  TrayOwner& owner_;
  std::string tray_id_;
  Identity identity_;
  std::string tooltip_;
  bool item_is_menu_ = false;
  GVariant* pixmaps_ = nullptr;      // a(iiay), one reference; empty without a usable image
  GObjectRef<GDBusConnection> bus_;  // of the item's own; closed with the item
  GCancellable* cancellable_ = nullptr;
  std::string bus_name_;
  guint item_registration_ = 0;
  guint name_owner_ = 0;
  bool registered_ = false;
  bool refused_ = false;
  std::unique_ptr<DbusMenu> dbus_menu_;
  std::unique_ptr<TrayMenu> popup_menu_;
};

}  // namespace qv::shell::gtk
