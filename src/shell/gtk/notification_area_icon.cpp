/*
 * Keeps one tray icon in the form the desktop will show: a StatusNotifierItem or an XEmbed
 * TrayIcon. The constructor asks the session bus synchronously for the watcher's owner and its
 * host property, then take_form chooses. After that, a name watch and a signal subscription keep
 * watcher_owner_ and host_registered_ current, and each change calls take_form. A new watcher or
 * an unregistered host starts an asynchronous property read whose callback does the same. Every
 * callback gets the icon as user data, so the destructor cancels and unsubscribes before it drops
 * the forms.
 */
#include "shell/gtk/notification_area_icon.h"

#include <utility>

#include "shell/gtk/gobject_ref.h"
#include "shell/gtk/session_bus.h"

namespace qv::shell::gtk {

namespace {

constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
// Bounds each bus call, both the blocking ones in the constructor and the asynchronous read, so a
// silent watcher delays startup by about a second per call.
constexpr int kAskBusTimeoutMs = 1000;

// The unique name of the watcher's owner, or empty when there is none.
std::string watcher_owner(GDBusConnection* bus) {
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
      g_variant_new("(s)", kStatusNotifierWatcher), G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE,
      kAskBusTimeoutMs, nullptr, nullptr);
  // GetNameOwner answers with an error, leaving reply null, when nobody owns the name: the
  // no-watcher case.
  if (!reply) return {};
  const auto held = GVariantRef::adopt(reply);
  const gchar* owner = nullptr;
  // &s borrows the string from the reply; held keeps the reply alive until the return has copied
  // it into the std::string.
  g_variant_get(reply, "(&s)", &owner);
  return owner ? owner : "";
}

GVariant* host_registered_request() {
  return g_variant_new("(ss)", kStatusNotifierWatcher, "IsStatusNotifierHostRegistered");
}

// The watcher's answer; a watcher that does not say is taken to have a panel, as most have.
bool host_registered_in(GVariant* reply) {
  if (!reply) return true;
  const auto held = GVariantRef::adopt(reply);
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  const auto held_value = GVariantRef::adopt(value);
  // Only a boolean false means no panel; a value of any other type counts as one.
  return !g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) || g_variant_get_boolean(value);
}

}  // namespace

NotificationAreaIcon::NotificationAreaIcon(TrayOwner& owner, std::string id, TrayBuilder builder,
                                           StatusNotifierItem::Identity identity)
    : owner_(owner),
      id_(std::move(id)),
      builder_(std::move(builder)),
      identity_(std::move(identity)),
      cancellable_(g_cancellable_new()) {
  if (auto bus = connect_session_bus()) bus_ = std::move(bus).value();
  if (bus_) {
    // Asked at once, so that the icon takes its form before anyone looks for it.
    watcher_owner_ = watcher_owner(bus_.get());
    if (!watcher_owner_.empty()) {
      host_registered_ = host_registered_in(g_dbus_connection_call_sync(
          bus_.get(), kStatusNotifierWatcher, kWatcherPath, "org.freedesktop.DBus.Properties",
          "Get", host_registered_request(), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
          kAskBusTimeoutMs, nullptr, nullptr));
    }
    watcher_signals_ = g_dbus_connection_signal_subscribe(
        bus_.get(), kStatusNotifierWatcher, kStatusNotifierWatcher, nullptr, kWatcherPath, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, &NotificationAreaIcon::on_watcher_signal, this, nullptr);
    // The watch also reports the name's current owner right after it starts; on_watcher_appeared
    // drops that report when it names the owner already asked above.
    watcher_watch_ = g_bus_watch_name_on_connection(
        bus_.get(), kStatusNotifierWatcher, G_BUS_NAME_WATCHER_FLAGS_NONE,
        &NotificationAreaIcon::on_watcher_appeared, &NotificationAreaIcon::on_watcher_vanished,
        this, nullptr);
  }
  // Without a session bus no panel can be there either: XEmbed.
  take_form();
}

NotificationAreaIcon::~NotificationAreaIcon() {
  // Cancelling first makes an outstanding host read finish as cancelled, so its callback returns
  // without touching this object.
  g_cancellable_cancel(cancellable_);
  if (watcher_watch_) g_bus_unwatch_name(watcher_watch_);
  if (watcher_signals_) g_dbus_connection_signal_unsubscribe(bus_.get(), watcher_signals_);
  item_.reset();
  xembed_.reset();
  if (bus_) g_dbus_connection_close_sync(bus_.get(), nullptr, nullptr);
  g_object_unref(cancellable_);
}

bool NotificationAreaIcon::reachable() const {
  if (item_) return !item_->refused();
  return xembed_ && xembed_->host_present();
}

void NotificationAreaIcon::take_form() {
  const bool panel = !watcher_owner_.empty() && host_registered_;
  if (panel && !item_) {
    // Case one, a panel and no item yet: the item is made before the XEmbed icon is dropped, so a
    // failed creation keeps the XEmbed icon and falls through to the code below.
    auto made = StatusNotifierItem::create(owner_, id_, builder_, identity_);
    if (made) {
      xembed_.reset();
      item_ = std::move(made).value();
      return;
    }
    g_warning("the tray icon stays an XEmbed icon: %s", made.error().message.c_str());
  } else if (panel) {
    return;
  }
  // Reached with no panel or after a failed item: the item goes, and an XEmbed icon is made only
  // when missing, so repeated calls keep the same one.
  item_.reset();
  if (!xembed_) xembed_ = std::make_unique<TrayIcon>(owner_, id_, builder_);
}

void NotificationAreaIcon::read_host_registered() {
  // Nonblocking twin of the constructor's read; the reply goes to on_host_registered_read, and
  // cancellable_ lets the destructor abandon it.
  g_dbus_connection_call(bus_.get(), kStatusNotifierWatcher, kWatcherPath,
                         "org.freedesktop.DBus.Properties", "Get", host_registered_request(),
                         G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, kAskBusTimeoutMs,
                         cancellable_, &NotificationAreaIcon::on_host_registered_read, this);
}

void NotificationAreaIcon::on_host_registered_read(GObject* bus, GAsyncResult* result,
                                                   gpointer self) {
  GErrorSlot error;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, error.out());
  // Cancelled: the icon is gone.
  if (g_error_matches(*error.out(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
  auto* icon = static_cast<NotificationAreaIcon*>(self);
  icon->host_registered_ = host_registered_in(reply);
  icon->take_form();
}

void NotificationAreaIcon::on_watcher_appeared(GDBusConnection*, const gchar*, const gchar* owner,
                                               gpointer self) {
  auto* icon = static_cast<NotificationAreaIcon*>(self);
  // Unique names differ per connection, so a restarted watcher is told apart from the one already
  // known.
  if (icon->watcher_owner_ == owner) return;  // the one asked at the start
  icon->watcher_owner_ = owner;
  // XEmbed until the new watcher tells whether it has a panel; an item registered with a
  // watcher before goes.
  icon->host_registered_ = false;
  // With host_registered_ false this drops any item in favour of XEmbed; the read below may bring
  // the item back.
  icon->take_form();
  icon->read_host_registered();
}

void NotificationAreaIcon::on_watcher_vanished(GDBusConnection*, const gchar*, gpointer self) {
  auto* icon = static_cast<NotificationAreaIcon*>(self);
  // An empty owner makes take_form fall back to XEmbed whatever host_registered_ says.
  icon->watcher_owner_.clear();
  icon->take_form();
}

void NotificationAreaIcon::on_watcher_signal(GDBusConnection*, const gchar*, const gchar*,
                                             const gchar*, const gchar* signal, GVariant*,
                                             gpointer self) {
  auto* icon = static_cast<NotificationAreaIcon*>(self);
  if (g_strcmp0(signal, "StatusNotifierHostRegistered") == 0) {
    icon->host_registered_ = true;
    icon->take_form();
  } else if (g_strcmp0(signal, "StatusNotifierHostUnregistered") == 0) {
    icon->read_host_registered();  // another panel may still be there
  }
}

}  // namespace qv::shell::gtk
