/*
 * Exports a fixed, one-level tray menu on a D-Bus connection under the dbusmenu interface. Item 0
 * is the root; item n (from 1) is menu_.items[n - 1], and the layout, property and event methods
 * all use that numbering. The constructor registers the object with a vtable that routes method
 * calls to handle() and property reads to on_get_property(); the destructor unregisters it and
 * drops the bus reference. Clicks are answered first, then passed to the chosen callback by item
 * id.
 */
#include "shell/gtk/dbus_menu.h"

#include <utility>
#include <vector>

#include "shell/gtk/gobject_ref.h"

namespace qv::shell::gtk {

namespace {

constexpr const char* kInterface = "com.canonical.dbusmenu";

constexpr const char* kIntrospection = R"xml(<node>
  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg type="i" name="parentId" direction="in"/>
      <arg type="i" name="recursionDepth" direction="in"/>
      <arg type="as" name="propertyNames" direction="in"/>
      <arg type="u" name="revision" direction="out"/>
      <arg type="(ia{sv}av)" name="layout" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg type="ai" name="ids" direction="in"/>
      <arg type="as" name="propertyNames" direction="in"/>
      <arg type="a(ia{sv})" name="properties" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg type="i" name="id" direction="in"/>
      <arg type="s" name="name" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <method name="Event">
      <arg type="i" name="id" direction="in"/>
      <arg type="s" name="eventId" direction="in"/>
      <arg type="v" name="data" direction="in"/>
      <arg type="u" name="timestamp" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg type="a(isvu)" name="events" direction="in"/>
      <arg type="ai" name="idErrors" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg type="i" name="id" direction="in"/>
      <arg type="b" name="needUpdate" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg type="ai" name="ids" direction="in"/>
      <arg type="ai" name="updatesNeeded" direction="out"/>
      <arg type="ai" name="idErrors" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg type="a(ia{sv})" name="updatedProps"/>
      <arg type="a(ias)" name="removedProps"/>
    </signal>
    <signal name="LayoutUpdated">
      <arg type="u" name="revision"/>
      <arg type="i" name="parent"/>
    </signal>
    <signal name="ItemActivationRequested">
      <arg type="i" name="id"/>
      <arg type="u" name="timestamp"/>
    </signal>
  </interface>
</node>)xml";

// Used as the registration's interface info for every instance, so the parsed node is never freed.
GDBusInterfaceInfo* interface_info() {
  // Parsed once; kept for the life of the process like the interface it describes.
  static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  return g_dbus_node_info_lookup_interface(node, kInterface);
}

// In dbusmenu labels an underscore marks the access key; a plain one is written twice.
std::string label_text(const std::string& label) {
  std::string out;
  for (char c : label) {
    if (c == '_') out += '_';
    out += c;
  }
  return out;
}

// Whether property `name` was asked for: an empty list asks for all.
bool wanted_property(GVariant* wanted, const char* name) {
  // A null list, as GetProperty passes, also asks for all.
  if (!wanted || g_variant_n_children(wanted) == 0) return true;
  GVariantIter iter;
  g_variant_iter_init(&iter, wanted);
  const gchar* each = nullptr;
  // "&s" borrows each string from the array without copying.
  while (g_variant_iter_next(&iter, "&s", &each)) {
    if (g_strcmp0(each, name) == 0) return true;
  }
  return false;
}

// Collects the ids of an "ai" array in order; an empty array gives an empty vector.
std::vector<int> ids_of(GVariant* array) {
  std::vector<int> out;
  GVariantIter iter;
  g_variant_iter_init(&iter, array);
  gint32 id = 0;
  while (g_variant_iter_next(&iter, "i", &id)) out.push_back(id);
  return out;
}

}  // namespace

DbusMenu::DbusMenu(GDBusConnection* bus, std::string object_path, const Menu& menu, Chosen chosen)
    : bus_(G_DBUS_CONNECTION(g_object_ref(bus))),
      object_path_(std::move(object_path)),
      menu_(menu),
      chosen_(std::move(chosen)) {
  // No set-property handler: every property is read-only, matching the introspection data.
  static const GDBusInterfaceVTable vtable = {
      &DbusMenu::on_method_call, &DbusMenu::on_get_property, nullptr, {}};
  GErrorSlot error;
  registration_ = g_dbus_connection_register_object(bus_, object_path_.c_str(), interface_info(),
                                                    &vtable, this, nullptr, error.out());
  if (error) g_warning("the tray menu was not exported: %s", error.message());
}

DbusMenu::~DbusMenu() {
  if (registration_) g_dbus_connection_unregister_object(bus_, registration_);
  // Releases the reference the constructor took, so the connection outlives every call into this
  // object.
  g_object_unref(bus_);
}

// Builds the a{sv} property dictionary of one item, keeping only the properties in `wanted`. The
// caller checks known(item) first, since any positive item indexes menu_.items.
GVariant* DbusMenu::properties_of(int item, GVariant* wanted) const {
  GVariantBuilder props;
  g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
  // The root carries only children-display, which marks it as having a submenu.
  if (item == 0) {
    if (wanted_property(wanted, "children-display"))
      g_variant_builder_add(&props, "{sv}", "children-display", g_variant_new_string("submenu"));
    return g_variant_builder_end(&props);
  }
  const MenuItem& entry = menu_.items[static_cast<std::size_t>(item - 1)];
  if (wanted_property(wanted, "label"))
    g_variant_builder_add(&props, "{sv}", "label",
                          g_variant_new_string(label_text(entry.label).c_str()));
  if (wanted_property(wanted, "enabled"))
    g_variant_builder_add(&props, "{sv}", "enabled", g_variant_new_boolean(entry.enabled));
  if (wanted_property(wanted, "visible"))
    g_variant_builder_add(&props, "{sv}", "visible", g_variant_new_boolean(TRUE));
  return g_variant_builder_end(&props);
}

// Builds the (id, properties, children) tuple of an item. Only the root has children, one level of
// them, added unless depth is 0. A depth of -1 (everything) gives the children depth -2; they are
// not the root, so each is a leaf.
GVariant* DbusMenu::layout_of(int item, int depth, GVariant* wanted) const {
  GVariantBuilder children;
  g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
  if (item == 0 && depth != 0) {
    for (int child = 1; child <= static_cast<int>(menu_.items.size()); ++child)
      g_variant_builder_add(&children, "v", layout_of(child, depth - 1, wanted));
  }
  return g_variant_new("(i@a{sv}av)", item, properties_of(item, wanted), &children);
}

void DbusMenu::on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                              const gchar* method, GVariant* parameters,
                              GDBusMethodInvocation* invocation, gpointer self) {
  static_cast<DbusMenu*>(self)->handle(method, parameters, invocation);
}

void DbusMenu::handle(const gchar* method, GVariant* parameters,
                      GDBusMethodInvocation* invocation) {
  const std::string name = method;
  if (name == "GetLayout") {
    // depth defaults to -1 and is overwritten by the caller's value.
    gint32 parent = 0, depth = -1;
    GVariant* wanted = nullptr;
    g_variant_get(parameters, "(ii@as)", &parent, &depth, &wanted);
    const auto held = GVariantRef::adopt(wanted);
    // An unknown parent gets an error reply and no layout.
    if (!known(parent)) {
      g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                            "no menu item %d", parent);
      return;
    }
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(u@(ia{sv}av))", revision_, layout_of(parent, depth, wanted)));
  } else if (name == "GetGroupProperties") {
    GVariant* ids = nullptr;
    GVariant* wanted = nullptr;
    g_variant_get(parameters, "(@ai@as)", &ids, &wanted);
    const auto held_ids = GVariantRef::adopt(ids);
    const auto held_wanted = GVariantRef::adopt(wanted);
    std::vector<int> items = ids_of(ids);
    // An empty id list asks for every item, the root (0) included.
    if (items.empty()) {
      for (int i = 0; i <= static_cast<int>(menu_.items.size()); ++i) items.push_back(i);
    }
    GVariantBuilder out;
    g_variant_builder_init(&out, G_VARIANT_TYPE("a(ia{sv})"));
    for (int item : items) {
      // Unknown ids are left out of the reply rather than failing the whole call.
      if (known(item)) g_variant_builder_add(&out, "(i@a{sv})", item, properties_of(item, wanted));
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(ia{sv}))", &out));
  } else if (name == "GetProperty") {
    gint32 item = 0;
    const gchar* property = nullptr;
    g_variant_get(parameters, "(i&s)", &item, &property);
    GVariant* found = nullptr;
    if (known(item)) {
      // Properties are looked up among all of them (null wanted), so any property the item carries
      // can be read singly.
      GVariantRef props(properties_of(item, nullptr));
      // g_variant_lookup_value returns an owned reference, or null when the item lacks the
      // property.
      found = g_variant_lookup_value(props.get(), property, nullptr);
    }
    if (!found) {
      g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                            "menu item %d has no property %s", item, property);
      return;
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", found));
    // Released after packing into the reply, which keeps its own reference.
    g_variant_unref(found);
  } else if (name == "Event") {
    gint32 item = 0;
    const gchar* kind = nullptr;
    // The event's data and timestamp are skipped by passing null for them.
    g_variant_get(parameters, "(i&svu)", &item, &kind, nullptr, nullptr);
    if (!known(item)) {
      g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                            "no menu item %d", item);
      return;
    }
    std::vector<std::string> chosen;
    // Only a "clicked" event on a real item is a choice; events on the root and other kinds such
    // as "hovered" are acknowledged and ignored.
    if (item > 0 && g_strcmp0(kind, "clicked") == 0)
      chosen.push_back(menu_.items[static_cast<std::size_t>(item - 1)].id);
    g_dbus_method_invocation_return_value(invocation, nullptr);
    report_chosen(chosen);
  } else if (name == "EventGroup") {
    GVariantIter* iter = nullptr;
    // The array is read through a newly allocated iterator, freed below once every event is read.
    g_variant_get(parameters, "(a(isvu))", &iter);
    GVariantBuilder unknown;
    g_variant_builder_init(&unknown, G_VARIANT_TYPE("ai"));
    std::vector<std::string> chosen;
    gint32 item = 0;
    const gchar* kind = nullptr;
    // Unknown ids are collected for the idErrors reply; the known ones still take effect.
    while (g_variant_iter_next(iter, "(i&svu)", &item, &kind, nullptr, nullptr)) {
      if (!known(item)) {
        g_variant_builder_add(&unknown, "i", item);
      } else if (item > 0 && g_strcmp0(kind, "clicked") == 0) {
        chosen.push_back(menu_.items[static_cast<std::size_t>(item - 1)].id);
      }
    }
    g_variant_iter_free(iter);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(ai)", &unknown));
    report_chosen(chosen);
  } else if (name == "AboutToShow") {
    // The menu is built ahead, so nothing needs refreshing before it is shown.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
  } else if (name == "AboutToShowGroup") {
    GVariant* ids = nullptr;
    g_variant_get(parameters, "(@ai)", &ids);
    const auto held = GVariantRef::adopt(ids);
    GVariantBuilder updates, unknown;
    g_variant_builder_init(&updates, G_VARIANT_TYPE("ai"));
    g_variant_builder_init(&unknown, G_VARIANT_TYPE("ai"));
    for (int item : ids_of(ids)) {
      if (!known(item)) g_variant_builder_add(&unknown, "i", item);
    }
    // updatesNeeded is always empty; only ids that are not menu items are reported back as errors.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(aiai)", &updates, &unknown));
  } else {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                          "no method %s", method);
  }
}

// After the answer: what a choice sets off (the end of the application) must not hold it up.
void DbusMenu::report_chosen(const std::vector<std::string>& item_ids) const {
  // The callback is copied first, so reporting keeps working even if a choice ends up destroying
  // this menu and its chosen_.
  const Chosen report = chosen_;
  for (const std::string& id : item_ids) report(id);
}

GVariant* DbusMenu::on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                    const gchar* property, GError** error, gpointer) {
  const std::string name = property;
  // The dbusmenu protocol version advertised to clients.
  if (name == "Version") return g_variant_new_uint32(3);
  if (name == "TextDirection") return g_variant_new_string("ltr");
  if (name == "Status") return g_variant_new_string("normal");
  // An empty string array: no extra icon search path.
  if (name == "IconThemePath") return g_variant_new_strv(nullptr, 0);
  // Any property outside the four declared gets an unknown-property error and no value.
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
  return nullptr;
}

}  // namespace qv::shell::gtk
