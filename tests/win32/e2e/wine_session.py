"""The world one end-to-end case of the Windows program runs in: a private network namespace (so
that port 3000 and the test engine's control port are this case's alone), an Xvfb display of its
own, and a Wine prefix of its own, set to Windows 10 with a virtual desktop (a window manager and
a notification area), in which the test engine is registered where the WebView2 runtime
registers.

A prefix takes a minute to make and some hundreds of megabytes, so the cases share one, made
once per build folder, and take turns in it: a case holds the prefix's lock from start to end
and ends the prefix's wineserver afterwards.
"""

import fcntl
import os
import shutil
import subprocess
import sys
import time

STABLE_CHANNEL = "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
# A runtime version the launcher accepts; the test engine claims it.
ENGINE_VERSION = "120.0.2210.91"
ENGINE_FOLDER = "C:\\qv-test-engine\\" + ENGINE_VERSION
DESKTOP_SIZE = "1280x800"
PRIVATE_NET_VAR = "QV_E2E_PRIVATE_NET"
ENGINE_KEY = ("HKLM\\Software\\WOW6432Node\\Microsoft\\EdgeUpdate\\ClientState\\" +
              STABLE_CHANNEL)


def in_private_network():
    return os.environ.get(PRIVATE_NET_VAR) == "1"


def reexec_in_private_network():
    """Runs this same program again inside a new network namespace with only the loopback
    device up, and exits with its status."""
    env = dict(os.environ, **{PRIVATE_NET_VAR: "1"})
    command = ["unshare", "-n", "--", "sh", "-c", 'ip link set lo up && exec "$@"', "sh",
               sys.executable] + sys.argv
    sys.exit(subprocess.call(command, env=env))


def wine_env(prefix, display=None, extra=None):
    env = dict(os.environ)
    env.update({
        "WINEPREFIX": prefix,
        "WINEARCH": "win64",
        "WINEDEBUG": "-all",
        "WINEDLLOVERRIDES": "mscoree,mshtml=;winemenubuilder.exe=d",
    })
    if display:
        env["DISPLAY"] = display
    else:
        env.pop("DISPLAY", None)
    env.update(extra or {})
    return env


def run_wine(prefix, args, timeout=120, display=None):
    subprocess.run(["wine"] + args, env=wine_env(prefix, display), check=True, timeout=timeout,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def reg_add(prefix, key, name, data):
    run_wine(prefix, ["reg", "add", key, "/v", name, "/t", "REG_SZ", "/d", data, "/f"])


def end_wineserver(prefix):
    subprocess.run(["wineserver", "-k"], env=wine_env(prefix), stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=60)
    subprocess.run(["wineserver", "-w"], env=wine_env(prefix), stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=60)


def drive_z(linux_path):
    """A Linux path as Wine's drive Z: names it."""
    return "Z:" + os.path.abspath(linux_path).replace("/", "\\")


def make_prefix(prefix):
    """Windows 10, the virtual desktop and the test engine's registration."""
    ready = os.path.join(prefix, ".qv-e2e-ready")
    if os.path.exists(ready):
        return
    shutil.rmtree(prefix, ignore_errors=True)
    os.makedirs(prefix)
    subprocess.run(["wineboot", "-i"], env=wine_env(prefix), check=True, timeout=300,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    run_wine(prefix, ["winecfg", "/v", "win10"])
    reg_add(prefix, "HKCU\\Software\\Wine\\Explorer", "Desktop", "qv")
    reg_add(prefix, "HKCU\\Software\\Wine\\Explorer\\Desktops", "qv", DESKTOP_SIZE)
    end_wineserver(prefix)
    open(ready, "w").close()


def install_engine(prefix, engine_dll):
    """The test engine's DLL where the registered folder says the runtime's client DLL lies."""
    folder = os.path.join(prefix, "drive_c", "qv-test-engine", ENGINE_VERSION, "EBWebView", "x64")
    os.makedirs(folder, exist_ok=True)
    shutil.copy2(engine_dll, os.path.join(folder, "EmbeddedBrowserWebView.dll"))
    # Where the runtime's updater registers the stable channel: the 32-bit view of HKLM.
    reg_add(prefix, ENGINE_KEY, "EBWebView", ENGINE_FOLDER)


def uninstall_engine(prefix):
    """No runtime registered: what a machine without WebView2 looks like to the lookup."""
    run_wine(prefix, ["reg", "delete", ENGINE_KEY, "/v", "EBWebView", "/f"])


class SharedPrefix:
    """The cases' prefix, held under its lock for one case."""

    def __init__(self, prefix, engine_dll):
        self.prefix = os.path.abspath(prefix)
        os.makedirs(os.path.dirname(self.prefix), exist_ok=True)
        self.lock = open(self.prefix + ".lock", "w")
        fcntl.flock(self.lock, fcntl.LOCK_EX)
        make_prefix(self.prefix)
        install_engine(self.prefix, engine_dll)

    def close(self):
        end_wineserver(self.prefix)
        self.lock.close()


class Xvfb:
    """An X server on a display number it picks itself, so cases never share one."""

    def __init__(self, size="1280x800x24"):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", size, "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 30
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        if not number.strip():
            self.process.kill()
            raise RuntimeError("Xvfb did not report its display")
        self.display = ":" + number.decode().strip()

    def close(self):
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
