#pragma once
// A connection of our own to the session bus. Not GIO's shared one: that one ends the whole
// process when the bus goes away, and it is shared with whatever else runs in the process.

#include <gio/gio.h>

#include "base/result.h"
#include "shell/gtk/gobject_ref.h"

namespace qv::shell::gtk {

Result<GObjectRef<GDBusConnection>> connect_session_bus();

}  // namespace qv::shell::gtk
