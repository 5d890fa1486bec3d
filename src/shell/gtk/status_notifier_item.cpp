/*
 * Publishes a tray icon over D-Bus as a StatusNotifierItem on a private session bus connection.
 * create() connects, builds the item and exports its item object and menu object. Acquiring a
 * per-process unique bus name then triggers registration with the watcher, whose answer sets
 * registered_ or refused_. The panel's Activate, SecondaryActivate and ContextMenu calls each
 * become a press and a release reported to the owner, and may pop up the GTK menu. Property reads
 * are answered from fields fixed at construction, and the destructor cancels pending calls, drops
 * the name and the object, and closes the connection.
 */
#include "shell/gtk/status_notifier_item.h"

#include <unistd.h>

#include <atomic>
#include <utility>

#include "shell/gtk/gobject_ref.h"
#include "shell/gtk/icon_pixmaps.h"
#include "shell/gtk/session_bus.h"

namespace qv::shell::gtk {

namespace {

// Must match the interface name in kIntrospection, since interface_info looks it up by this
// string.
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";
constexpr const char* kFallbackIconName = "application-x-executable";
// Without a reply in this time, on_registered gets a timeout error and marks the item refused.
constexpr int kRegisterTimeoutMs = 5000;

// Every property listed here is answered by property(), and the three click methods with their
// (ii) arguments are the ones handle() reads.
constexpr const char* kIntrospection = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="Activate">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="SecondaryActivate">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="Scroll">
      <arg name="delta" type="i" direction="in"/>
      <arg name="orientation" type="s" direction="in"/>
    </method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus">
      <arg name="status" type="s"/>
    </signal>
  </interface>
</node>)xml";

GDBusInterfaceInfo* interface_info() {
  // Parsed once; kept for the life of the process like the interface it describes.
  static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  // The interface info is owned by the node, so callers must not unref it.
  return g_dbus_node_info_lookup_interface(node, kItemInterface);
}

// A new floating, empty a(iiay), so the caller that wraps or returns it takes ownership.
GVariant* no_pixmaps() {
  return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
}

// Names stay unique in the process, also when an item is made again after a watcher restart
// while the bus still releases the old name.
std::string next_bus_name() {
  // Atomic so that concurrent calls still get distinct numbers; for example, the second item of
  // process 4242 is org.kde.StatusNotifierItem-4242-2.
  static std::atomic<unsigned> count{0};
  return "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(++count);
}

}  // namespace

// Returns the item only once both objects are exported; on failure the partly built item is
// destroyed and its destructor tears down what was set up.
Result<std::unique_ptr<StatusNotifierItem>> StatusNotifierItem::create(TrayOwner& owner,
                                                                       std::string tray_id,
                                                                       const TrayBuilder& builder,
                                                                       Identity identity) {
  auto bus = connect_session_bus();
  if (!bus) return Unexpected{bus.error()};
  std::unique_ptr<StatusNotifierItem> item(new StatusNotifierItem(
      owner, std::move(tray_id), builder, std::move(identity), std::move(bus).value()));
  if (auto exported = item->export_objects(); !exported) return Unexpected{exported.error()};
  return item;
}

StatusNotifierItem::StatusNotifierItem(TrayOwner& owner, std::string tray_id,
                                       const TrayBuilder& builder, Identity identity,
                                       GObjectRef<GDBusConnection> bus)
    : owner_(owner),
      tray_id_(std::move(tray_id)),
      identity_(std::move(identity)),
      tooltip_(builder.tooltip.value_or("")),
      item_is_menu_(builder.menu && builder.menu_on_left_click),
      bus_(std::move(bus)),
      cancellable_(g_cancellable_new()),
      bus_name_(next_bus_name()) {
  if (builder.title) identity_.title = *builder.title;
  // g_variant_ref_sink makes pixmaps_ hold one strong reference, released in the destructor;
  // without an image the list is empty, which makes IconName fall back to a theme icon.
  pixmaps_ = g_variant_ref_sink(builder.image ? icon_pixmap_variant(icon_pixmaps(*builder.image))
                                              : no_pixmaps());
  // An item without a menu still exports an empty menu, because the Menu property always names
  // kMenuPath; only the popup needs a real menu.
  const Menu menu = builder.menu.value_or(Menu{});
  // The lambda captures this, so dbus_menu_ is reset in the destructor before the item goes.
  dbus_menu_ = std::make_unique<DbusMenu>(
      bus_.get(), kMenuPath, menu, [this](const std::string& id) { owner_.tray_menu_chosen(id); });
  if (builder.menu) popup_menu_ = std::make_unique<TrayMenu>(owner_, menu);
}

StatusNotifierItem::~StatusNotifierItem() {
  // Cancelling first makes a pending registration finish as CANCELLED, so on_registered returns
  // before touching the destroyed item.
  g_cancellable_cancel(cancellable_);
  // Releasing the name and unregistering the object stop further calls into this object, whose
  // pointer was given to both.
  if (name_owner_) g_bus_unown_name(name_owner_);
  if (item_registration_) g_dbus_connection_unregister_object(bus_.get(), item_registration_);
  dbus_menu_.reset();
  popup_menu_.reset();
  // Closed now, not whenever the last reference goes: the watcher drops the item at once.
  g_dbus_connection_close_sync(bus_.get(), nullptr, nullptr);
  g_object_unref(cancellable_);
  g_variant_unref(pixmaps_);
}

Result<void> StatusNotifierItem::export_objects() {
  // The menu object was exported in the constructor; its failure is only checked here, so create()
  // can report it.
  if (!dbus_menu_->exported()) return fail("the bus refused the tray menu's object");
  // Static so that the table outlives every registration; there is no set_property handler, as
  // every property is read-only.
  static const GDBusInterfaceVTable vtable = {
      &StatusNotifierItem::on_method_call, &StatusNotifierItem::on_get_property, nullptr, {}};
  GErrorSlot error;
  // The item is user data with no free function, so the registration must be removed before the
  // item is destroyed, which the destructor does.
  item_registration_ = g_dbus_connection_register_object(bus_.get(), kItemPath, interface_info(),
                                                         &vtable, this, nullptr, error.out());
  if (!item_registration_)
    return fail(std::string("the bus refused the tray icon's object: ") + error.message());
  // Owning the name completes later; registration with the watcher waits for on_name_acquired. No
  // lost-name handler is given, so losing the name is not reported.
  name_owner_ =
      g_bus_own_name_on_connection(bus_.get(), bus_name_.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
                                   &StatusNotifierItem::on_name_acquired, nullptr, this, nullptr);
  return {};
}

void StatusNotifierItem::on_name_acquired(GDBusConnection*, const gchar*, gpointer self) {
  static_cast<StatusNotifierItem*>(self)->register_with_watcher();
}

// The watcher's name serves as both its bus name and its interface name; the item is identified to
// it by its own bus name.
void StatusNotifierItem::register_with_watcher() {
  g_dbus_connection_call(bus_.get(), kStatusNotifierWatcher, "/StatusNotifierWatcher",
                         kStatusNotifierWatcher, "RegisterStatusNotifierItem",
                         g_variant_new("(s)", bus_name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE,
                         kRegisterTimeoutMs, cancellable_, &StatusNotifierItem::on_registered,
                         this);
}

void StatusNotifierItem::on_registered(GObject* bus, GAsyncResult* result, gpointer self) {
  GErrorSlot error;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, error.out());
  // Only whether a reply came matters; its contents are ignored.
  if (reply) g_variant_unref(reply);
  // Cancelled: the item is gone already.
  if (g_error_matches(*error.out(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
  auto* item = static_cast<StatusNotifierItem*>(self);
  if (reply) {
    item->registered_ = true;
  } else {
    // The watcher that answers for its name decides; a later watcher gets a new item.
    item->refused_ = true;
    // A refusal is logged and not retried by this item.
    g_warning("the status notifier watcher refused the tray icon: %s", error.message());
  }
}

void StatusNotifierItem::report_click(MouseButton button, int x, int y) {
  TrayIconEvent event{};
  event.type = TrayIconEvent::Type::Click;
  event.id = tray_id_;
  event.x = x;
  event.y = y;
  event.button = button;
  // The host reports a finished click: the press, then the release.
  event.button_state = MouseButtonState::Down;
  owner_.tray_icon_event(tray_id_, event);
  event.button_state = MouseButtonState::Up;
  owner_.tray_icon_event(tray_id_, event);
}

void StatusNotifierItem::on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                        const gchar* method, GVariant* parameters,
                                        GDBusMethodInvocation* invocation, gpointer self) {
  static_cast<StatusNotifierItem*>(self)->handle(method, parameters, invocation);
}

void StatusNotifierItem::handle(const gchar* method, GVariant* parameters,
                                GDBusMethodInvocation* invocation) {
  const std::string name = method;
  // Scroll is accepted and ignored, with an empty reply so that the panel sees no error.
  if (name == "Scroll") {
    g_dbus_method_invocation_return_value(invocation, nullptr);
    return;
  }
  // Any other method gets UNKNOWN_METHOD; only the three click methods carry the coordinates read
  // below.
  if (name != "Activate" && name != "SecondaryActivate" && name != "ContextMenu") {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                          "no method %s", method);
    return;
  }
  gint32 x = 0, y = 0;
  // GDBus checks incoming arguments against the introspection data, so these three always arrive
  // as (ii).
  g_variant_get(parameters, "(ii)", &x, &y);
  // Answered first: what the click sets off may not hold up the panel.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  // A left click opens the popup only when the item is a menu; a middle click never opens it;
  // ContextMenu opens it whenever a menu exists.
  if (name == "Activate") {
    report_click(MouseButton::Left, x, y);
    if (item_is_menu_ && popup_menu_) popup_menu_->popup_at(x, y);
  } else if (name == "SecondaryActivate") {
    report_click(MouseButton::Middle, x, y);
  } else {
    report_click(MouseButton::Right, x, y);
    if (popup_menu_) popup_menu_->popup_at(x, y);
  }
}

GVariant* StatusNotifierItem::on_get_property(GDBusConnection*, const gchar*, const gchar*,
                                              const gchar*, const gchar* property, GError** error,
                                              gpointer self) {
  GVariant* value = static_cast<StatusNotifierItem*>(self)->property(property);
  // A null value means the name is unknown, which is reported as UNKNOWN_PROPERTY.
  if (!value)
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
  return value;
}

// Each result is a new floating variant, or pixmaps_ with an extra reference, which GDBus takes
// over.
GVariant* StatusNotifierItem::property(const std::string& name) const {
  const bool has_pixmaps = g_variant_n_children(pixmaps_) > 0;
  if (name == "Category") return g_variant_new_string("ApplicationStatus");
  if (name == "Id") return g_variant_new_string(identity_.item_id.c_str());
  if (name == "Title") return g_variant_new_string(identity_.title.c_str());
  if (name == "Status") return g_variant_new_string("Active");
  if (name == "WindowId") return g_variant_new_int32(0);
  if (name == "IconThemePath") return g_variant_new_string("");
  // A theme icon name is offered only when there are no pixmaps, so the host still has an icon to
  // show.
  if (name == "IconName") return g_variant_new_string(has_pixmaps ? "" : kFallbackIconName);
  if (name == "IconPixmap") return g_variant_ref(pixmaps_);
  if (name == "OverlayIconName" || name == "AttentionIconName" || name == "AttentionMovieName")
    return g_variant_new_string("");
  if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap") return no_pixmaps();
  // The ToolTip tuple is icon name, icon pixmaps, title and description; only the title carries
  // the tooltip text.
  if (name == "ToolTip")
    return g_variant_new("(s@a(iiay)ss)", "", no_pixmaps(), tooltip_.c_str(), "");
  if (name == "ItemIsMenu") return g_variant_new_boolean(item_is_menu_);
  if (name == "Menu") return g_variant_new_object_path(kMenuPath);
  return nullptr;
}

}  // namespace qv::shell::gtk
