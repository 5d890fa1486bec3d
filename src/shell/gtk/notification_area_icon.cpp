#include "shell/gtk/notification_area_icon.h"

#include <utility>

#include "shell/gtk/gobject_ref.h"

namespace qv::shell::gtk {

namespace {

constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr int kAskBusTimeoutMs = 1000;

// The unique name of the watcher's owner, or empty when there is none.
std::string watcher_owner(GDBusConnection* bus) {
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
      g_variant_new("(s)", kStatusNotifierWatcher), G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE,
      kAskBusTimeoutMs, nullptr, nullptr);
  if (!reply) return {};
  GVariantRef held(reply);
  const gchar* owner = nullptr;
  g_variant_get(reply, "(&s)", &owner);
  return owner ? owner : "";
}

}  // namespace

NotificationAreaIcon::NotificationAreaIcon(TrayOwner& owner, std::string id, TrayBuilder builder,
                                           StatusNotifierItem::Identity identity)
    : owner_(owner),
      id_(std::move(id)),
      builder_(std::move(builder)),
      identity_(std::move(identity)),
      cancellable_(g_cancellable_new()) {
  GErrorSlot error;
  bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out());
  if (!bus_) {
    // No session bus: no StatusNotifierItem host can be there either.
    use_xembed_icon();
    return;
  }
  watcher_owner_ = watcher_owner(bus_);
  watcher_signals_ = g_dbus_connection_signal_subscribe(
      bus_, kStatusNotifierWatcher, kStatusNotifierWatcher, nullptr, kWatcherPath, nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, &NotificationAreaIcon::on_watcher_signal, this, nullptr);
  watcher_watch_ =
      g_bus_watch_name_on_connection(bus_, kStatusNotifierWatcher, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                     &NotificationAreaIcon::on_watcher_appeared,
                                     &NotificationAreaIcon::on_watcher_vanished, this, nullptr);
  if (watcher_owner_.empty()) {
    use_xembed_icon();
  } else {
    use_status_notifier_item();
  }
}

NotificationAreaIcon::~NotificationAreaIcon() {
  g_cancellable_cancel(cancellable_);
  if (watcher_watch_) g_bus_unwatch_name(watcher_watch_);
  if (watcher_signals_) g_dbus_connection_signal_unsubscribe(bus_, watcher_signals_);
  item_.reset();
  xembed_.reset();
  if (bus_) g_object_unref(bus_);
  g_object_unref(cancellable_);
}

bool NotificationAreaIcon::reachable() const {
  if (item_) return host_registered_ && !item_->refused();
  return xembed_ && xembed_->host_present();
}

void NotificationAreaIcon::use_status_notifier_item() {
  xembed_.reset();
  item_.reset();
  auto made = StatusNotifierItem::create(owner_, id_, builder_, identity_);
  if (!made) {
    g_warning("the tray icon falls back to XEmbed: %s", made.error().message.c_str());
    use_xembed_icon();
    return;
  }
  item_ = std::move(made).value();
  // Until the watcher answers: it is there, and a watcher without a panel is rare.
  host_registered_ = true;
  read_host_registered();
}

void NotificationAreaIcon::use_xembed_icon() {
  item_.reset();
  if (!xembed_) xembed_ = std::make_unique<TrayIcon>(owner_, id_, builder_);
}

void NotificationAreaIcon::read_host_registered() {
  g_dbus_connection_call(
      bus_, kStatusNotifierWatcher, kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", kStatusNotifierWatcher, "IsStatusNotifierHostRegistered"),
      G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, kAskBusTimeoutMs, cancellable_,
      &NotificationAreaIcon::on_host_registered_read, this);
}

void NotificationAreaIcon::on_host_registered_read(GObject* bus, GAsyncResult* result,
                                                   gpointer self) {
  GErrorSlot error;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, error.out());
  if (!reply) {
    // Cancelled: the icon is gone. Otherwise a watcher that does not say keeps the guess.
    return;
  }
  GVariantRef held(reply);
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  GVariantRef held_value(value);
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN))
    static_cast<NotificationAreaIcon*>(self)->host_registered_ = g_variant_get_boolean(value);
}

void NotificationAreaIcon::on_watcher_appeared(GDBusConnection*, const gchar*, const gchar* owner,
                                               gpointer self) {
  auto* icon = static_cast<NotificationAreaIcon*>(self);
  if (icon->item_ && icon->watcher_owner_ == owner) return;  // the one the item registered with
  icon->watcher_owner_ = owner;
  icon->use_status_notifier_item();
}

void NotificationAreaIcon::on_watcher_vanished(GDBusConnection*, const gchar*, gpointer self) {
  auto* icon = static_cast<NotificationAreaIcon*>(self);
  icon->watcher_owner_.clear();
  icon->use_xembed_icon();
}

void NotificationAreaIcon::on_watcher_signal(GDBusConnection*, const gchar*, const gchar*,
                                             const gchar*, const gchar* signal, GVariant*,
                                             gpointer self) {
  auto* icon = static_cast<NotificationAreaIcon*>(self);
  if (g_strcmp0(signal, "StatusNotifierHostRegistered") == 0) {
    icon->host_registered_ = true;
  } else if (g_strcmp0(signal, "StatusNotifierHostUnregistered") == 0) {
    icon->read_host_registered();  // another panel may still be there
  }
}

}  // namespace qv::shell::gtk
