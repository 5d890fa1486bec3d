#!/usr/bin/env python3
"""Runs one command under Wine on a Wine virtual desktop, in a Wine prefix of its own.

    wine_desktop.py --prefix DIR [--desktop 1600x1000] [--dpi 96] -- CMD ARGS...

Needs DISPLAY (run it inside tests/gtk/xvfb_session.py). The prefix (Windows 10, a virtual
desktop named "qv" of the given size, set in the registry so that plain `wine prog.exe` opens
it) is made at DIR when it is missing. A run holds the prefix's lock from start to end and ends
the prefix's wineserver afterwards, so runs that share a prefix take turns (a copy of a prefix
per run would be some 700 MB). CMD sees WINEPREFIX and the Wine settings in its environment;
QV_WINE_DESKTOP holds the desktop size and QV_WINE_DPI the
screen's dots per inch (the prefix's LogPixels, which DPI-aware programs see). Exits with CMD's exit code.
"""

import argparse
import fcntl
import os
import shutil
import subprocess
import sys

STAMP = "qv-desktop-template"


def wine_env(prefix):
    env = dict(os.environ)
    env.update({
        "WINEPREFIX": prefix,
        "WINEARCH": "win64",
        "WINEDEBUG": "-all",
        "WINEDLLOVERRIDES": "mscoree,mshtml=;winemenubuilder.exe=d",
    })
    return env


def run_quietly(argv, env, timeout):
    subprocess.run(argv, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=timeout, check=True)


def prepare_prefix(prefix, desktop, dpi):
    stamp = os.path.join(prefix, STAMP)
    identity = f"{desktop} {dpi}"
    if os.path.exists(stamp):
        with open(stamp) as f:
            if f.read().strip() == identity:
                return
    shutil.rmtree(prefix, ignore_errors=True)
    env = wine_env(prefix)
    env.pop("DISPLAY", None)  # nothing to show while the prefix is made
    run_quietly(["wineboot", "-i"], env, 300)
    run_quietly(["wine", "reg", "add", r"HKCU\Software\Wine\Explorer", "/v", "Desktop",
                 "/d", "qv", "/f"], env, 120)
    run_quietly(["wine", "reg", "add", r"HKCU\Software\Wine\Explorer\Desktops", "/v", "qv",
                 "/d", desktop, "/f"], env, 120)
    run_quietly(["wine", "reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels",
                 "/t", "REG_DWORD", "/d", str(dpi), "/f"], env, 120)
    run_quietly(["wine", "winecfg", "/v", "win10"], env, 120)
    run_quietly(["wineserver", "-w"], env, 120)
    with open(stamp, "w") as f:
        f.write(identity + "\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--desktop", default="1600x1000")
    parser.add_argument("--dpi", type=int, default=96)
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        parser.error("no command given")
    if "DISPLAY" not in os.environ:
        parser.error("DISPLAY is not set: run inside an X session")

    prefix = os.path.abspath(args.prefix)
    os.makedirs(os.path.dirname(prefix), exist_ok=True)
    with open(prefix + ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        prepare_prefix(prefix, args.desktop, args.dpi)
        env = wine_env(prefix)
        env["QV_WINE_DESKTOP"] = args.desktop
        env["QV_WINE_DPI"] = str(args.dpi)
        try:
            status = subprocess.call(command, env=env)
        finally:
            # Whatever the command left running in the prefix goes before the next run.
            subprocess.call(["wineserver", "-k"], env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
            subprocess.call(["wineserver", "-w"], env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    sys.exit(status if status >= 0 else 128 - status)

if __name__ == "__main__":
    main()
