"""Reads what a process shows through the accessibility tree (AT-SPI), for the end-to-end tests.

Needs the session bus of the test's desktop; the web view's content is reached through the
embedding of its web process, so the texts of the page appear below the launcher's window.
"""

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

_MAX_NODES = 4000


def application_of(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except gi.repository.GLib.Error:
            continue
    return None


def _walk(root):
    stack, seen = [root], 0
    while stack and seen < _MAX_NODES:
        node = stack.pop()
        if node is None:
            continue
        seen += 1
        yield node
        try:
            count = node.get_child_count()
        except gi.repository.GLib.Error:
            continue
        for i in reversed(range(count)):
            try:
                stack.append(node.get_child_at_index(i))
            except gi.repository.GLib.Error:
                pass


def _text_of(node):
    try:
        text = node.get_text_iface()
        if text is not None:
            return Atspi.Text.get_text(text, 0, Atspi.Text.get_character_count(text))
    except gi.repository.GLib.Error:
        pass
    return ""


def texts(pid):
    """Every accessible name and text below the application of `pid`, in tree order."""
    app = application_of(pid)
    if app is None:
        return []
    out = []
    for node in _walk(app):
        try:
            name = node.get_name()
        except gi.repository.GLib.Error:
            name = ""
        if name:
            out.append(name)
        t = _text_of(node)
        if t and t != name:
            out.append(t)
    return out


def find(pid, role_name, name):
    """The first node with this role name ("push button", "menu item", ...) and name."""
    app = application_of(pid)
    if app is None:
        return None
    for node in _walk(app):
        try:
            if node.get_role_name() == role_name and node.get_name() == name:
                return node
        except gi.repository.GLib.Error:
            continue
    return None


def screen_center(node):
    """The centre of the node on the screen, or None when it has no extents."""
    component = node.get_component_iface()
    if component is None:
        return None
    r = Atspi.Component.get_extents(component, Atspi.CoordType.SCREEN)
    if r.width <= 0 or r.height <= 0:
        return None
    return r.x + r.width // 2, r.y + r.height // 2
