#!/usr/bin/env python3
"""The launcher's window and notification-area icon on a Wine desktop, driven like a user.

    desktop_test.py [--artifacts DIR] -- wine PROGRAM.exe --hidden

Runs inside wine_desktop.py (WINEPREFIX, a virtual desktop of QV_WINE_DESKTOP's size) inside
xvfb_session.py (DISPLAY). Starts the program once and walks through, in this order:
  1. window "main" exists, hidden, titled "Quorvantelios — GST Billing (v0.1.28)" (xprop);
  2. its size is 1280 x 800 plus the frame, centred on the desktop;
  3. a left click on the tray icon shows it;
  4. a resize by the user stops at 900 x 600 (plus the frame);
  5. closing it (the frame's close button) hides it and the program goes on;
  6. the tray menu's "Open Quorvantelios" shows it again;
  7. the tray menu's "Quit" ends the program with exit code 0.
Screenshots of every step go to the artifacts folder, for a look when something fails.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import time

TITLE = "Quorvantelios \u2014 GST Billing (v0.1.28)"
TASKBAR_HEIGHT = 20  # Wine's taskbar on its virtual desktop, along the bottom edge
ICON_SIZE = 16
# The close button of the frame that Wine draws, from the window's top right corner.
CLOSE_BUTTON_FROM_RIGHT, CLOSE_BUTTON_FROM_TOP = 14, 12


class Failure(AssertionError):
    pass


def wait_for(what, predicate, timeout, interval=0.1):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise Failure(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(interval)


def output(argv):
    result = subprocess.run(argv, capture_output=True, text=True)
    return result.stdout if result.returncode == 0 else ""


def find_window():
    for wid in output(["xdotool", "search", "--name", "Quorvantelios"]).split():
        if utf8_title(wid) == TITLE:
            return wid
    return None


def window_info(wid):
    text = output(["xwininfo", "-id", wid])
    if not text:
        return None

    def number(label):
        return int(re.search(label + r":\s+(-?\d+)", text).group(1))

    return {
        "x": number("Absolute upper-left X"),
        "y": number("Absolute upper-left Y"),
        "width": number("Width"),
        "height": number("Height"),
        "mapped": "IsViewable" in text,
    }


def utf8_title(wid):
    text = output(["xprop", "-id", wid, "_NET_WM_NAME"])
    match = re.search(r'= "(.*)"\s*$', text)
    return match.group(1) if match else None


def click(x, y, button=1):
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "sleep", "0.1", "click", str(button)],
                   check=True)


class Desktop:
    def __init__(self, artifacts):
        self.width, self.height = (int(v) for v in os.environ["QV_WINE_DESKTOP"].split("x"))
        self.artifacts = artifacts
        self.shots = 0

    def screenshot(self, name):
        self.shots += 1
        path = os.path.join(self.artifacts, f"{self.shots:02d}-{name}.png")
        subprocess.run(["import", "-window", "root", path], capture_output=True)
        return path

    def tray_icon_centre(self):
        """The notification area is the taskbar's right end: the rightmost pixels there that
        differ from the taskbar's own colour belong to the newest icon."""
        path = os.path.join(self.artifacts, "taskbar.txt")
        top = self.height - TASKBAR_HEIGHT
        subprocess.run(["import", "-window", "root", "-crop",
                        f"{self.width // 4}x{TASKBAR_HEIGHT}+{self.width - self.width // 4}+{top}",
                        "txt:" + path], check=True, capture_output=True)
        pixels = {}
        with open(path) as f:
            for line in f:
                m = re.match(r"(\d+),(\d+): .*?(#[0-9A-Fa-f]{6})", line)
                if m:
                    pixels[(int(m.group(1)), int(m.group(2)))] = m.group(3).upper()
        if not pixels:
            raise Failure("cannot read the taskbar's pixels")
        background = pixels[(0, TASKBAR_HEIGHT // 2)]
        columns = sorted({x for (x, y), c in pixels.items() if c != background and 2 < y < 18})
        if not columns:
            raise Failure("no icon in the notification area")
        right = columns[-1]
        left = min(x for x in columns if x >= right - ICON_SIZE)
        return self.width - self.width // 4 + (left + right) // 2, top + TASKBAR_HEIGHT // 2

    def menu_window(self, program_windows_before):
        """The popup menu: a window of the program's that was not there before the click."""
        for wid, geometry in program_windows():
            if wid not in program_windows_before and geometry[0] > 40 and geometry[1] > 20:
                return geometry
        return None


def program_windows():
    """(id, (width, height, x, y)) of the desktop's child windows that have a size."""
    found = []
    for line in output(["xwininfo", "-root", "-tree"]).splitlines():
        m = re.match(r"\s+(0x[0-9a-f]+) .*\)\s+(\d+)x(\d+)\+(-?\d+)\+(-?\d+)", line)
        if m and "explorer.exe" not in line:
            found.append((m.group(1), tuple(int(m.group(i)) for i in range(2, 6))))
    return found


def choose_from_tray_menu(desktop, icon, position):
    """Opens the tray menu with a right click and clicks item `position` (0 = first)."""
    before = {wid for wid, _ in program_windows()}
    click(*icon, button=3)
    menu = wait_for("the tray menu", lambda: desktop.menu_window(before), 10)
    desktop.screenshot("tray-menu")
    width, height, x, y = menu
    items = 2
    item_height = height / items
    click(x + width // 2, int(y + item_height * position + item_height / 2))


def check(condition, message):
    if not condition:
        raise Failure(message)


def run(program, artifacts):
    desktop = Desktop(artifacts)
    log = open(os.path.join(artifacts, "program-output.txt"), "w")
    started = time.monotonic()
    process = subprocess.Popen(program, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                               cwd=tempfile.mkdtemp(prefix="qv-desktop-"))
    try:
        wid = wait_for("window \"main\"", find_window, 60)
        print(f"window after {time.monotonic() - started:.2f} s")
        desktop.screenshot("started")

        # 1. hidden, with its title
        info = window_info(wid)
        check(not info["mapped"], "window \"main\" is visible at start")
        check(utf8_title(wid) == TITLE, f"title is {utf8_title(wid)!r}")

        # 2. size and centring: the frame is what the size has beyond 1280 x 800
        frame_w, frame_h = info["width"] - 1280, info["height"] - 800
        check(0 <= frame_w <= 40 and 0 <= frame_h <= 60,
              f"outer size {info['width']} x {info['height']} is not 1280 x 800 with a frame")
        check(abs(info["x"] - (desktop.width - info["width"]) // 2) <= 1,
              f"not centred across: x = {info['x']}")
        centred_down = [(h - info["height"]) // 2 for h in (desktop.height,
                                                            desktop.height - TASKBAR_HEIGHT)]
        check(any(abs(info["y"] - y) <= 1 for y in centred_down),
              f"not centred down: y = {info['y']}, expected one of {centred_down}")

        # 3. a left click on the tray icon shows the window
        icon = desktop.tray_icon_centre()
        click(*icon)
        wait_for("the window to show after a left click",
                 lambda: (window_info(wid) or {}).get("mapped"), 10)
        desktop.screenshot("shown-by-left-click")

        # 4. the user drags the bottom right corner far inwards
        info = window_info(wid)
        corner = (info["x"] + info["width"] - 2, info["y"] + info["height"] - 2)
        subprocess.run(["xdotool", "mousemove", str(corner[0]), str(corner[1]), "sleep", "0.2",
                        "mousedown", "1", "sleep", "0.2",
                        "mousemove", str(info["x"] + 200), str(info["y"] + 150), "sleep", "0.2",
                        "mousemove", str(info["x"] + 100), str(info["y"] + 100), "sleep", "0.3",
                        "mouseup", "1"], check=True)
        least = (900 + frame_w, 600 + frame_h)
        wait_for("the resize to stop at the minimum size",
                 lambda: (lambda i: i and (i["width"], i["height"]) == least)(window_info(wid)),
                 10)
        desktop.screenshot("smallest")

        # 5. closing hides the window; the program goes on
        info = window_info(wid)
        click(info["x"] + info["width"] - CLOSE_BUTTON_FROM_RIGHT, info["y"] + CLOSE_BUTTON_FROM_TOP)
        wait_for("the window to hide on close", lambda: not (window_info(wid) or {}).get("mapped"),
                 10)
        time.sleep(1)
        check(process.poll() is None, f"the program ended on close ({process.returncode})")
        check(window_info(wid) is not None, "the window was destroyed on close")
        desktop.screenshot("closed")

        # 6. "Open Quorvantelios" shows it again
        choose_from_tray_menu(desktop, icon, 0)
        wait_for("the window to show from the menu",
                 lambda: (window_info(wid) or {}).get("mapped"), 10)
        desktop.screenshot("opened-from-menu")

        # 7. "Quit" ends the program with exit code 0
        choose_from_tray_menu(desktop, icon, 1)
        wait_for("the program to end on Quit", lambda: process.poll() is not None, 30)
        check(process.returncode == 0, f"exit code {process.returncode} after Quit")
        print("passed")
    finally:
        if process.poll() is None:
            desktop.screenshot("at-failure")
            process.kill()
            process.wait()
        log.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--artifacts", default=None)
    parser.add_argument("program", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    program = args.program[1:] if args.program[:1] == ["--"] else args.program
    artifacts = args.artifacts or tempfile.mkdtemp(prefix="qv-desktop-artifacts-")
    os.makedirs(artifacts, exist_ok=True)
    try:
        run(program, artifacts)
    except Failure as failure:
        print(f"FAILED: {failure} (screenshots in {artifacts})", file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
