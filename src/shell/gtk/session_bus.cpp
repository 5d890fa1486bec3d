/*
 * Resolves the session bus address, then opens a private connection to it, failing with the GError
 * message of whichever step failed.
 */
#include "shell/gtk/session_bus.h"

#include <string>

namespace qv::shell::gtk {

Result<GObjectRef<GDBusConnection>> connect_session_bus() {
  GErrorSlot error;
  GText address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
  if (!address) return fail(std::string("no session bus: ") + error.message());
  // Authenticates as a client and, as a message bus connection, registers with the bus so that it
  // gets a unique name.
  auto bus = GObjectRef<GDBusConnection>::adopt(g_dbus_connection_new_for_address_sync(
      address.get(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, error.out()));
  if (!bus) return fail(std::string("cannot connect to the session bus: ") + error.message());
  return bus;
}

}  // namespace qv::shell::gtk
