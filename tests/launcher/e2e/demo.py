"""Runs the installed launcher once on a display without a person in front of it: waits until
the server's page shows, takes a screenshot, prints where it is, and ends the launcher through
its tray menu's "Quit". Used by tools/run.sh when there is no $DISPLAY.

usage: demo.py INSTALL_DIR SCREENSHOT_PATH [LAUNCHER ARGS...]
With --hidden among the launcher's arguments, the window is opened by a left click on the tray
icon once the server answers.
"""

import os
import subprocess
import sys
import time

import atspi_read
import desk
import xwin


def main():
    install, shot, launcher_args = sys.argv[1], sys.argv[2], sys.argv[3:]
    exe = os.path.join(install, "quorvantelios")
    started = time.monotonic()
    proc = subprocess.Popen([exe, *launcher_args], cwd=install, stdin=subprocess.DEVNULL,
                            start_new_session=True)
    try:
        if "--hidden" in launcher_args:
            desk.wait_for("the server", desk.port_accepts, 60)
            desk.click_tray_icon(proc.pid, 1)
        wid = desk.wait_for("the launcher's window", lambda: _visible_window(proc.pid), 60)
        desk.wait_for("the server's page",
                      lambda: any("Recent invoices" in t for t in atspi_read.texts(proc.pid)),
                      60, interval=0.2)
        shown = time.monotonic() - started
        # The page is in the accessibility tree once laid out; give the compositor a frame.
        desk.wait_for("a painted page", lambda: _painted(wid), 10, interval=0.1)
        os.makedirs(os.path.dirname(os.path.abspath(shot)), exist_ok=True)
        xwin.screenshot(shot)
        print(f"The server's page showed {shown:.1f} s after start.")
        print(f"Screenshot: {os.path.abspath(shot)}")
        desk.choose_tray_menu_item(proc.pid, "Quit")
        code = proc.wait(timeout=10)
        print(f"The launcher ended through its tray \"Quit\" with exit code {code}.")
        return 0 if code == 0 else 1
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()


def _visible_window(pid):
    for w in desk.main_windows_of(pid, only_visible=True):
        if xwin.is_viewable(w):
            return w
    return None


def _painted(wid):
    # The server's page is dark with an indigo accent; the start page is dark too but mostly
    # empty. Any indigo pixel in the window means the dashboard's cards are on the screen.
    pixels = xwin.grab_pixels(wid)
    return pixels.fraction_near((0x63, 0x66, 0xF1), tolerance=40, step=3) > 0


if __name__ == "__main__":
    sys.exit(main())
