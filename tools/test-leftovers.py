#!/usr/bin/env python3
"""Fails when a process started by the tests is still running after them.

usage: test-leftovers.py MARKER

The test command puts QV_TEST_RUN=MARKER into the environment of everything it starts; every
process that still carries it (zombies aside) is a leftover. Processes get a few seconds to end
(a stopped server's grace time, Wine's services after its server's end), then the ones left are
named, killed, so that the next run starts clean, and the exit code is 1.
"""
import os
import signal
import sys
import time

GRACE_S = 15


def marked(needle):
    found = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        try:
            with open(f"/proc/{entry}/environ", "rb") as f:
                if needle not in f.read().split(b"\0"):
                    continue
            with open(f"/proc/{entry}/stat", "rb") as f:
                if f.read().rsplit(b") ", 1)[-1][:1] in (b"Z", b"X"):
                    continue
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                found[int(entry)] = f.read().replace(b"\0", b" ").decode(errors="replace").strip()
        except OSError:
            continue
    return found


def main():
    if len(sys.argv) != 2 or not sys.argv[1]:
        sys.exit(__doc__)
    needle = f"QV_TEST_RUN={sys.argv[1]}".encode()
    deadline = time.monotonic() + GRACE_S
    left = marked(needle)
    while left and time.monotonic() < deadline:
        time.sleep(0.5)
        left = marked(needle)
    if not left:
        print("test-leftovers: no process of the tests is left")
        return 0
    print(f"test-leftovers: {len(left)} process(es) started by the tests outlived them:",
          file=sys.stderr)
    for pid, command in sorted(left.items()):
        print(f"  {pid}: {command}", file=sys.stderr)
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass
    return 1


if __name__ == "__main__":
    sys.exit(main())
