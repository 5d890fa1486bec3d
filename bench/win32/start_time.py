#!/usr/bin/env python3
"""Start time of a Windows program under Wine, to its window "main" existing.

    tests/support/in_private_network.sh tests/gtk/xvfb_session.py --screen 1600x1000x24 -- \\
      tests/win32/wine_desktop.py --prefix build/win/wineprefix-desktop -- \\
      bench/win32/start_time.py [--runs 5] -- wine /abs/path/quorvantelios.exe --hidden

Cold: no Wine server runs for the prefix (the first run).
Warm: the prefix's Wine server and desktop are up from the run before. Each run ends the program
once its window exists. Prints one line per run and the median of each kind.
"""

import argparse
import statistics
import subprocess
import sys
import time

TITLE = "Quorvantelios \u2014 GST Billing (v0.1.28)"


def window_exists():
    found = subprocess.run(["xdotool", "search", "--name", "Quorvantelios"], capture_output=True,
                           text=True).stdout.split()
    for wid in found:
        name = subprocess.run(["xprop", "-id", wid, "_NET_WM_NAME"], capture_output=True,
                              text=True).stdout
        if TITLE in name:
            return True
    return False


def one_run(program):
    started = time.monotonic()
    process = subprocess.Popen(program, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        while not window_exists():
            if process.poll() is not None:
                raise SystemExit(f"the program ended ({process.returncode}) before its window")
            if time.monotonic() - started > 120:
                raise SystemExit("no window after 120 s")
            time.sleep(0.02)
        return time.monotonic() - started
    finally:
        process.kill()
        process.wait()
        # The program's windows go with it; wait until the desktop no longer shows them.
        while window_exists():
            time.sleep(0.05)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("program", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    program = args.program[1:] if args.program[:1] == ["--"] else args.program
    subprocess.call(["wineserver", "-k"], stderr=subprocess.DEVNULL)
    subprocess.call(["wineserver", "-w"], stderr=subprocess.DEVNULL)
    cold = one_run(program)
    print(f"cold {cold:.3f} s")
    subprocess.call(["wineserver", "-p"], stderr=subprocess.DEVNULL)  # stays up between runs
    warm = []
    for _ in range(args.runs):
        warm.append(one_run(program))
        print(f"warm {warm[-1]:.3f} s")
    print(f"median: cold {cold:.3f} s, warm {statistics.median(warm):.3f} s")


if __name__ == "__main__":
    sys.exit(main())
