#!/usr/bin/python3
"""A StatusNotifierWatcher of the tests' own, standing in for the desktop's (the panel of KDE
Plasma, GNOME's AppIndicator extension, ...), on the session bus of $DBUS_SESSION_BUS_ADDRESS.

    status_notifier_watcher.py [--no-host]

Prints "ready" once it owns org.kde.StatusNotifierWatcher, then one line per change:
"registered SERVICE" when an item registers (SERVICE as the item named it), "unregistered
SERVICE" when the item's bus name goes, "asked for a host: yes|no" when someone reads whether a
panel is registered, "host registered" when one registers. With --no-host it reports that no panel (host) is
registered, as a watcher without a panel would, until a panel calls RegisterStatusNotifierHost.
Ends on SIGTERM or when its bus goes.
"""

import argparse
import signal
import sys

from gi.repository import Gio, GLib

NAME = "org.kde.StatusNotifierWatcher"
PATH = "/StatusNotifierWatcher"
XML = """<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
    <signal name="StatusNotifierHostUnregistered"/>
  </interface>
</node>"""


def say(line):
    print(line, flush=True)


class Watcher:
    def __init__(self, bus, has_host):
        self.bus = bus
        self.has_host = has_host
        self.items = {}  # service -> name watch id

    def method_call(self, bus, sender, path, interface, method, params, invocation):
        if method == "RegisterStatusNotifierItem":
            service = params.unpack()[0]
            # A path alone names an object of the sender's connection.
            bus_name = sender if service.startswith("/") else service
            if service not in self.items:
                self.items[service] = Gio.bus_watch_name_on_connection(
                    bus, bus_name, Gio.BusNameWatcherFlags.NONE, None,
                    lambda _c, _n, s=service: self.vanished(s))
            invocation.return_value(None)
            say(f"registered {service}")
            bus.emit_signal(None, PATH, NAME, "StatusNotifierItemRegistered",
                            GLib.Variant("(s)", (service,)))
        elif method == "RegisterStatusNotifierHost":
            self.has_host = True
            invocation.return_value(None)
            say("host registered")
            bus.emit_signal(None, PATH, NAME, "StatusNotifierHostRegistered", None)
        else:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)

    def vanished(self, service):
        watch = self.items.pop(service, None)
        if watch is None:
            return
        Gio.bus_unwatch_name(watch)
        say(f"unregistered {service}")
        self.bus.emit_signal(None, PATH, NAME, "StatusNotifierItemUnregistered",
                             GLib.Variant("(s)", (service,)))

    def get_property(self, bus, sender, path, interface, prop):
        if prop == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", sorted(self.items))
        if prop == "IsStatusNotifierHostRegistered":
            say(f"asked for a host: {'yes' if self.has_host else 'no'}")
            return GLib.Variant("b", self.has_host)
        if prop == "ProtocolVersion":
            return GLib.Variant("i", 0)
        return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--no-host", action="store_true")
    args = parser.parse_args()
    loop = GLib.MainLoop()
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    watcher = Watcher(bus, not args.no_host)
    info = Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0]
    bus.register_object(PATH, info, watcher.method_call, watcher.get_property, None)

    def lost(_conn, _name):
        say("lost")
        loop.quit()

    Gio.bus_own_name_on_connection(bus, NAME, Gio.BusNameOwnerFlags.NONE,
                                   lambda _c, _n: say("ready"), lost)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    bus.connect("closed", lambda *_: loop.quit())
    loop.run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
