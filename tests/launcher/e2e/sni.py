"""The desktop's side of a StatusNotifierItem, for the end-to-end cases: the tests' own watcher
(tests/gtk/status_notifier_watcher.py) as a process, and calls to the item and its menu over the
session bus, as a panel makes them."""

import os
import subprocess
import threading

from gi.repository import Gio, GLib

import desk

WATCHER_SCRIPT = os.path.join(desk.HERE, "..", "..", "gtk", "status_notifier_watcher.py")
ITEM_PATH = "/StatusNotifierItem"
ITEM_INTERFACE = "org.kde.StatusNotifierItem"
MENU_INTERFACE = "com.canonical.dbusmenu"
CALL_TIMEOUT_MS = 5000


class Watcher:
    """The watcher process, tagged like the launcher so that the run's clean-up ends it too."""

    def __init__(self, run, no_host=False):
        args = ["/usr/bin/python3", WATCHER_SCRIPT] + (["--no-host"] if no_host else [])
        self.proc = subprocess.Popen(args, env=run.env(), stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                     start_new_session=True, text=True)
        run.helpers.append(self.proc)
        self.lines = []
        self._lock = threading.Lock()
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        desk.wait_for("the watcher to own its name", lambda: "ready" in self.seen(), 20)

    def _read(self):
        for line in self.proc.stdout:
            with self._lock:
                self.lines.append(line.strip())

    def seen(self):
        with self._lock:
            return list(self.lines)

    def wait_registered(self, timeout=30, count=1):
        """The service named by the `count`-th registration."""
        def nth():
            regs = [line.split(" ", 1)[1] for line in self.seen() if line.startswith("registered ")]
            return regs[count - 1] if len(regs) >= count else None
        return desk.wait_for(f"registration {count} with the watcher", nth, timeout)

    def wait_unregistered(self, service, timeout=10):
        desk.wait_for(f"{service} to leave the watcher",
                      lambda: f"unregistered {service}" in self.seen(), timeout)

    def stop(self):
        self.proc.terminate()
        self.proc.wait(timeout=10)


def _bus():
    return Gio.bus_get_sync(Gio.BusType.SESSION, None)


def _call(service, path, interface, method, args, reply_type=None):
    reply = _bus().call_sync(service, path, interface, method, args,
                             GLib.VariantType(reply_type) if reply_type else None,
                             Gio.DBusCallFlags.NONE, CALL_TIMEOUT_MS, None)
    return reply.unpack() if reply is not None else None


def register_host():
    """What a panel does when it starts: tells the watcher that it shows items."""
    _call("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
          "org.kde.StatusNotifierWatcher", "RegisterStatusNotifierHost",
          GLib.Variant("(s)", ("org.kde.StatusNotifierHost-test",)))


def item_properties(service):
    return _call(service, ITEM_PATH, "org.freedesktop.DBus.Properties", "GetAll",
                 GLib.Variant("(s)", (ITEM_INTERFACE,)), "(a{sv})")[0]


def item_call(service, method, x=0, y=0):
    _call(service, ITEM_PATH, ITEM_INTERFACE, method, GLib.Variant("(ii)", (x, y)))


def menu_items(service, menu_path):
    """[(id, label)] of the menu's top level, as a panel reads it."""
    _revision, (root, _props, children) = _call(
        service, menu_path, MENU_INTERFACE, "GetLayout",
        GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))")
    if root != 0:
        raise desk.Failure(f"the menu's root has id {root}")
    return [(child[0], child[1].get("label")) for child in children]


def menu_click(service, menu_path, item_id):
    """What a panel sends when the user clicks the item. The item's answer may be lost when the
    click ends the launcher: only a refusal counts."""
    try:
        _call(service, menu_path, MENU_INTERFACE, "Event",
              GLib.Variant("(isvu)", (item_id, "clicked", GLib.Variant("i", 0), 0)))
    except GLib.Error as error:
        if "NoReply" not in str(error) and "Disconnected" not in str(error):
            raise
