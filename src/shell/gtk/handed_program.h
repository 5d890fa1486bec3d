#pragma once
// Hands an address (a link that leaves the window, a folder) to the desktop's default program
// for it, started as a child of ours and reaped when it ends.
//
// GIO's own launch forks twice, so that nobody has to wait for the program. But the launcher is
// a child subreaper: the orphaned program comes back to it anyway, and without a wait of its own
// stays a zombie until the launcher exits. So the program is forked once, as our direct child,
// and a GLib child watch reaps exactly its pid (never any child: GLib and the server's family
// reaper, which waits only on the server's process group, wait for their own). In a sandbox the
// desktop portal starts the program, as GIO does it.
//
// Threads: the GLib main loop's.

#include <gio/gio.h>

#include <functional>
#include <string>

namespace qv::shell::gtk {

// `error` is null once a program has the address; otherwise why none took it
// (G_IO_ERROR_NOT_SUPPORTED when no program is set up for it).
using HandedOver = std::function<void(const GError* error)>;

// `context` gives the program the focus and the startup notification; may be null. `done` is
// called from the loop, also when `cancellable` is cancelled (with G_IO_ERROR_CANCELLED).
void hand_to_default_program(const std::string& uri, GAppLaunchContext* context,
                             GCancellable* cancellable, HandedOver done);

// The same, at once: for a local folder, whose program is found without waiting on the network.
bool hand_to_default_program_now(const std::string& uri, GAppLaunchContext* context,
                                 GError** error);

}  // namespace qv::shell::gtk
