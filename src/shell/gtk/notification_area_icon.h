#pragma once
// One notification-area icon of the application, in the form that the desktop shows: a
// StatusNotifierItem while an org.kde.StatusNotifierWatcher with a panel (a registered host) is
// on the session bus, else the XEmbed icon. It follows the watcher: the icon changes form when
// one appears or goes or its panel does (never both at once, or a desktop that shows both would
// show it twice).

#include <gio/gio.h>

#include <memory>
#include <string>

#include "shell/app.h"
#include "shell/gtk/gobject_ref.h"
#include "shell/gtk/status_notifier_item.h"
#include "shell/gtk/tray_icon.h"
#include "shell/gtk/tray_owner.h"

namespace qv::shell::gtk {

class NotificationAreaIcon {
 public:
  NotificationAreaIcon(TrayOwner& owner, std::string id, TrayBuilder builder,
                       StatusNotifierItem::Identity identity);
  ~NotificationAreaIcon();
  NotificationAreaIcon(const NotificationAreaIcon&) = delete;
  NotificationAreaIcon& operator=(const NotificationAreaIcon&) = delete;

  const std::string& id() const { return id_; }
  // Whether a host shows the icon now: the StatusNotifierItem while the watcher has not refused
  // it (it is one only while a panel is there); the XEmbed icon while a tray manager is on the
  // icon's screen.
  bool reachable() const;

  // The form in use; exactly one of the two is set.
  TrayIcon* xembed_icon() const { return xembed_.get(); }
  StatusNotifierItem* status_notifier_item() const { return item_.get(); }

 private:
  // Becomes the item or the XEmbed icon, whichever the desktop shows now.
  void take_form();
  void read_host_registered();

  static void on_watcher_appeared(GDBusConnection*, const gchar* name, const gchar* owner,
                                  gpointer self);
  static void on_watcher_vanished(GDBusConnection*, const gchar* name, gpointer self);
  static void on_watcher_signal(GDBusConnection*, const gchar* sender, const gchar* path,
                                const gchar* interface, const gchar* signal, GVariant* parameters,
                                gpointer self);
  static void on_host_registered_read(GObject* bus, GAsyncResult* result, gpointer self);

  TrayOwner& owner_;
  std::string id_;
  TrayBuilder builder_;
  StatusNotifierItem::Identity identity_;
  GObjectRef<GDBusConnection> bus_;  // of our own; null without a session bus
  GCancellable* cancellable_ = nullptr;
  guint watcher_watch_ = 0;
  guint watcher_signals_ = 0;
  std::string watcher_owner_;  // the unique name of the watcher in use; empty without one
  bool host_registered_ = false;
  std::unique_ptr<StatusNotifierItem> item_;
  std::unique_ptr<TrayIcon> xembed_;
};

}  // namespace qv::shell::gtk
