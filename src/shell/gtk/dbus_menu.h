#pragma once
// A menu exported on the session bus as com.canonical.dbusmenu, the form in which a
// StatusNotifierItem hands its menu to the panel, which draws it itself. The menu is flat (a
// root and its items) and does not change once exported.

#include <gio/gio.h>

#include <functional>
#include <string>
#include <vector>

#include "shell/app.h"

namespace qv::shell::gtk {

class DbusMenu {
 public:
  // Called with the chosen item's id when the host reports a click on it.
  using Chosen = std::function<void(const std::string& item_id)>;

  // Exports `menu` at `object_path` on `bus`; exported() tells whether the bus took it.
  DbusMenu(GDBusConnection* bus, std::string object_path, const Menu& menu, Chosen chosen);
  ~DbusMenu();
  DbusMenu(const DbusMenu&) = delete;
  DbusMenu& operator=(const DbusMenu&) = delete;

  bool exported() const { return registration_ != 0; }
  const std::string& object_path() const { return object_path_; }

 private:
  static void on_method_call(GDBusConnection*, const gchar* sender, const gchar* path,
                             const gchar* interface, const gchar* method, GVariant* parameters,
                             GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* on_get_property(GDBusConnection*, const gchar* sender, const gchar* path,
                                   const gchar* interface, const gchar* property, GError** error,
                                   gpointer self);
  // Item 0 is the root; items 1..n are the menu's, in order.
  bool known(int item) const { return item >= 0 && item <= static_cast<int>(menu_.items.size()); }
  GVariant* properties_of(int item, GVariant* wanted) const;
  GVariant* layout_of(int item, int depth, GVariant* wanted) const;
  void handle(const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation);
  void report_chosen(const std::vector<std::string>& item_ids) const;

  GDBusConnection* bus_;  // one reference
  std::string object_path_;
  Menu menu_;
  Chosen chosen_;
  guint registration_ = 0;
  guint revision_ = 1;
};

}  // namespace qv::shell::gtk
