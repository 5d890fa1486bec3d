"""X11 helpers for the launcher's end-to-end tests: windows of a process, their titles and map
state, screenshots as pixels, mouse clicks, and a real WM_DELETE_WINDOW close request.

Everything goes through the X server named by $DISPLAY; nothing here starts or ends processes.
"""

import ctypes
import ctypes.util
import re
import subprocess


def _run(args, check=True):
    done = subprocess.run(args, capture_output=True, text=True, timeout=30)
    if check and done.returncode != 0:
        raise RuntimeError(f"{args[0]} failed ({done.returncode}): {done.stderr.strip()}")
    return done


def windows_of_pid(pid, name=None, only_visible=False):
    """X windows whose _NET_WM_PID is `pid` (optionally: title matching the regex `name`)."""
    args = ["xdotool", "search"]
    if only_visible:
        args.append("--onlyvisible")
    args += ["--pid", str(pid)]
    if name is not None:
        args += ["--name", name]
    done = _run(args, check=False)
    return [int(w) for w in done.stdout.split()]


def title(wid):
    done = subprocess.run(["xdotool", "getwindowname", str(wid)], capture_output=True, timeout=30)
    if done.returncode != 0:
        return None
    return done.stdout.decode("utf-8", "replace").rstrip("\n")


def is_viewable(wid):
    out = _run(["xwininfo", "-id", str(wid)], check=False).stdout
    return "Map State: IsViewable" in out


def geometry(wid):
    """(x, y, width, height) of the window on the screen."""
    out = _run(["xwininfo", "-id", str(wid)]).stdout
    values = {}
    for key, label in (("x", "Absolute upper-left X"), ("y", "Absolute upper-left Y"),
                       ("w", "Width"), ("h", "Height")):
        m = re.search(rf"{label}:\s+(-?\d+)", out)
        values[key] = int(m.group(1))
    return values["x"], values["y"], values["w"], values["h"]


def children(wid):
    out = _run(["xwininfo", "-children", "-id", str(wid)], check=False).stdout
    return [int(m, 16) for m in re.findall(r"^\s+(0x[0-9a-f]+) ", out, re.M)]


def find_by_class(name):
    done = _run(["xdotool", "search", "--class", name], check=False)
    return [int(w) for w in done.stdout.split()]


def screenshot(path, wid="root"):
    _run(["import", "-window", str(wid), path])


class Pixels:
    """An RGB picture read from a PPM file."""

    def __init__(self, width, height, data):
        self.width, self.height, self.data = width, height, data

    def at(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    def fraction_near(self, rgb, tolerance=24, step=4):
        """The share of sampled pixels within `tolerance` of `rgb` in every channel."""
        hits = total = 0
        for y in range(0, self.height, step):
            for x in range(0, self.width, step):
                p = self.at(x, y)
                total += 1
                if all(abs(p[c] - rgb[c]) <= tolerance for c in range(3)):
                    hits += 1
        return hits / total if total else 0.0


def grab_pixels(wid="root"):
    """What the screen shows of the window (or the whole screen), as pixels."""
    args = ["import", "-window", "root"]
    if wid != "root":
        x, y, w, h = geometry(wid)
        args += ["-crop", f"{w}x{h}+{x}+{y}"]
    raw = subprocess.run(args + ["-depth", "8", "ppm:-"],
                         capture_output=True, timeout=30, check=True).stdout
    # P6 header: magic, width, height, maxval, each separated by whitespace.
    fields, pos = [], 0
    while len(fields) < 4:
        while raw[pos:pos + 1].isspace():
            pos += 1
        start = pos
        while not raw[pos:pos + 1].isspace():
            pos += 1
        fields.append(raw[start:pos])
    pos += 1
    width, height = int(fields[1]), int(fields[2])
    return Pixels(width, height, raw[pos:pos + width * height * 3])


def click(x, y, button=1):
    _run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", str(button)])


def move_pointer(x, y):
    _run(["xdotool", "mousemove", "--sync", str(x), str(y)])


def key(*keys):
    _run(["xdotool", "key", *keys])


# --- WM_DELETE_WINDOW --------------------------------------------------------------------------
# A close request as a window manager sends it: a WM_PROTOCOLS client message whose first datum
# is the WM_DELETE_WINDOW atom. (`xdotool windowclose` destroys the window instead.)

class _XClientMessageEvent(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("window", ctypes.c_ulong),
        ("message_type", ctypes.c_ulong),
        ("format", ctypes.c_int),
        ("l", ctypes.c_long * 5),
    ]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _XClientMessageEvent), ("pad", ctypes.c_long * 24)]


_CLIENT_MESSAGE = 33
_NO_EVENT_MASK = 0
_CURRENT_TIME = 0


def send_wm_delete_window(wid):
    x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.POINTER(_XEvent)]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    if not display:
        raise RuntimeError("cannot open the X display")
    try:
        event = _XEvent()
        event.xclient.type = _CLIENT_MESSAGE
        event.xclient.send_event = 1
        event.xclient.display = display
        event.xclient.window = wid
        event.xclient.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.l[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
        event.xclient.l[1] = _CURRENT_TIME
        if not x11.XSendEvent(display, wid, 0, _NO_EVENT_MASK, ctypes.byref(event)):
            raise RuntimeError("XSendEvent refused the close request")
        x11.XFlush(display)
    finally:
        x11.XCloseDisplay(display)
