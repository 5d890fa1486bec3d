#!/usr/bin/env python3
"""Runs one command inside a private X session and tears the session down afterwards.

    xvfb_session.py [--screen 1920x1080x24] [--tray] [--dbus] [--no-private-xdg] -- CMD ARGS...

Starts Xvfb on a display number that the X server picks itself (-displayfd, so parallel runs
never collide), optionally a session D-Bus and the XEmbed tray host `trayer`, then runs CMD with
DISPLAY (and DBUS_SESSION_BUS_ADDRESS) set. By default the XDG data, config, cache and state
folders and the runtime folder point into a fresh temporary folder, so that web engine storage and autostart entries of
parallel runs stay apart. QV_XVFB_SESSION is set to the display for CMD. Exits with CMD's exit code (or 128 + signal).

Everything started here is ended on every path: when CMD ends, fails to start, when this script
is interrupted or terminated, and (through the parent-death signal) when it is killed outright.
CMD runs in a process group of its own, which is killed at the end so that helpers it left
behind (web processes, servers) go too.
"""

import argparse
import ctypes
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

PR_SET_PDEATHSIG = 1
START_DEADLINE_S = 20.0


def _die_with_parent(sig):
    libc = ctypes.CDLL(None, use_errno=True)

    def preexec():
        libc.prctl(PR_SET_PDEATHSIG, sig, 0, 0, 0)

    return preexec


def _read_line_from(fd, deadline, what):
    """Reads one line from a pipe fd before the deadline."""
    data = b""
    while not data.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0:
            raise RuntimeError(f"{what} did not start in time")
        ready, _, _ = select.select([fd], [], [], left)
        if not ready:
            continue
        chunk = os.read(fd, 4096)
        if not chunk:
            raise RuntimeError(f"{what} ended before it was ready")
        data += chunk
    return data.decode().strip()


class Session:
    def __init__(self, args):
        self.args = args
        self.children = []  # (name, Popen), ended in reverse order
        self.env = dict(os.environ)
        self.tmp = None

    def start_reporting(self, name, argv_for_fd, env=None):
        """Starts a child that writes one line to the fd given in its arguments once it is ready;
        returns that line."""
        read_fd, write_fd = os.pipe()
        child = subprocess.Popen(
            argv_for_fd(write_fd), pass_fds=(write_fd,), stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env,
            preexec_fn=_die_with_parent(signal.SIGTERM))
        os.close(write_fd)
        self.children.append((name, child))
        try:
            return _read_line_from(read_fd, time.monotonic() + START_DEADLINE_S, name)
        finally:
            os.close(read_fd)

    def start_xvfb(self):
        number = self.start_reporting(
            "Xvfb", lambda fd: ["Xvfb", "-displayfd", str(fd), "-screen", "0", self.args.screen,
                                "-nolisten", "tcp", "-noreset", "+extension", "RANDR"])
        self.env["DISPLAY"] = f":{number}"
        self.env["QV_XVFB_SESSION"] = f":{number}"  # lets a program see that it runs inside one
        self.env["GDK_BACKEND"] = "x11"
        self.env.pop("WAYLAND_DISPLAY", None)

    def start_dbus(self):
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.start_reporting(
            "dbus-daemon", lambda fd: ["dbus-daemon", "--session", "--nofork", "--nopidfile",
                                       f"--print-address={fd}"], env=self.env)

    def start_tray(self):
        tray = subprocess.Popen(
            ["trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
             "--height", "32", "--transparent", "false", "--SetDockType", "true"],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            env=self.env, preexec_fn=_die_with_parent(signal.SIGTERM))
        self.children.append(("trayer", tray))
        # Ready once the tray selection of screen 0 has an owner: icons made later embed at
        # once (icons made earlier embed when it appears, either way works).
        deadline = time.monotonic() + START_DEADLINE_S
        while time.monotonic() < deadline:
            if tray.poll() is not None:
                raise RuntimeError("trayer ended before it was ready")
            probe = subprocess.run(["xdotool", "search", "--classname", "trayer"],
                                   env=self.env, stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL, check=False)
            if probe.returncode == 0 and probe.stdout.strip():
                return
            time.sleep(0.05)
        raise RuntimeError("trayer did not start in time")

    def private_xdg(self):
        self.tmp = tempfile.mkdtemp(prefix="qv-xsession-")
        for var, sub in (("XDG_DATA_HOME", "data"), ("XDG_CONFIG_HOME", "config"),
                         ("XDG_CACHE_HOME", "cache"), ("XDG_STATE_HOME", "state")):
            path = os.path.join(self.tmp, sub)
            os.makedirs(path)
            self.env[var] = path
        # The session's runtime folder too (private to the user, as the session's own is).
        runtime = os.path.join(self.tmp, "runtime")
        os.makedirs(runtime, mode=0o700)
        self.env["XDG_RUNTIME_DIR"] = runtime

    def run(self, command):
        proc = subprocess.Popen(command, env=self.env, start_new_session=True,
                                preexec_fn=_die_with_parent(signal.SIGKILL))
        self.children.append(("command", proc))
        return proc.wait()

    def stop(self):
        for name, proc in reversed(self.children):
            if name == "command":
                _kill_group(proc)
            elif proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()
        self.children.clear()
        if self.tmp:
            shutil.rmtree(self.tmp, ignore_errors=True)
            self.tmp = None


def _kill_group(proc):
    try:
        os.killpg(proc.pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    deadline = time.monotonic() + 3
    while time.monotonic() < deadline:
        try:
            os.killpg(proc.pid, 0)
        except ProcessLookupError:
            return
        proc.poll()
        time.sleep(0.05)
    try:
        os.killpg(proc.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    proc.poll()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--screen", default="1920x1080x24", help="WIDTHxHEIGHTxDEPTH")
    parser.add_argument("--tray", action="store_true", help="start trayer as the tray host")
    parser.add_argument("--dbus", action="store_true", help="start a session D-Bus")
    parser.add_argument("--no-private-xdg", action="store_true",
                        help="keep the caller's XDG folders")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        parser.error("no command given")

    session = Session(args)

    def on_signal(signum, _frame):
        session.stop()
        sys.exit(128 + signum)

    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(sig, on_signal)

    try:
        if not args.no_private_xdg:
            session.private_xdg()
        session.start_xvfb()
        if args.dbus:
            session.start_dbus()
        else:
            session.env["NO_AT_BRIDGE"] = "1"  # no accessibility bus to wait for
        if args.tray:
            session.start_tray()
        code = session.run(command)
    except (RuntimeError, OSError) as error:
        print(f"xvfb_session: {error}", file=sys.stderr)
        code = 125
    finally:
        session.stop()
    if code < 0:
        code = 128 - code
    sys.exit(code)


if __name__ == "__main__":
    main()
