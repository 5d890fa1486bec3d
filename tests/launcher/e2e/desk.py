"""One launcher run in a staged install folder, on the desktop that the test harness brought up
($DISPLAY with a tray host and a session bus).

Every process that a run starts carries QV_E2E_TAG=<unique value> in its environment (the
launcher, and through inheritance its server child and web processes), so the clean-up ends
exactly those, also when the test fails half-way.
"""

import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import uuid

import atspi_read
import xwin

TAG_VAR = "QV_E2E_TAG"
SERVER_PORT = 3000
TITLE = "Quorvantelios \u2014 GST Billing (v0.1.28)"
HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "fixtures")


class Failure(AssertionError):
    pass


def wait_for(what, predicate, timeout, interval=0.05):
    """Polls `predicate` until it gives a true value, which is returned; fails after `timeout`."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise Failure(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(interval)


def port_accepts(port=SERVER_PORT):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=0.5):
            return True
    except OSError:
        return False


def tagged_pids(tag):
    pids = []
    needle = f"{TAG_VAR}={tag}".encode()
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/environ", "rb") as f:
                if needle in f.read().split(b"\0"):
                    pids.append(int(entry))
        except OSError:
            continue
    return [p for p in pids if p != os.getpid()]


def pid_alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().split(") ")[-1][0] != "Z"
    except OSError:
        return False


def tree_pss_kib(pids):
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


class Run:
    """A staged install folder and the launcher started from it."""

    def __init__(self, case, exe, artifacts, server_script="page_server.js", node_link=True,
                 extra_files=None, extra_env=None):
        self.case = case
        self.extra_env = dict(extra_env or {})
        self.tag = uuid.uuid4().hex
        self.root = tempfile.mkdtemp(prefix=f"qv-e2e-{case}-")
        self.install = os.path.join(self.root, "install")
        self.home = os.path.join(self.root, "home")
        # The session's runtime folder, where the one launcher of the session keeps its lock:
        # a run's own, so that parallel runs are separate sessions.
        self.runtime = os.path.join(self.root, "runtime")
        self.artifacts = os.path.join(artifacts, case)
        shutil.rmtree(self.artifacts, ignore_errors=True)
        os.makedirs(self.artifacts)
        os.makedirs(self.home)
        os.makedirs(self.runtime, mode=0o700)
        os.makedirs(self.install)
        self.exe = os.path.join(self.install, "quorvantelios")
        # A copy, not a link: the launcher finds its resources beside its own resolved path.
        shutil.copy2(exe, self.exe)
        for rel, src in (extra_files or {}).items():
            dest = os.path.join(self.install, rel)
            os.makedirs(os.path.dirname(dest), exist_ok=True)
            shutil.copy2(src, dest)
        if node_link:
            node = shutil.which("node")
            if node is None:
                raise Failure("node is not installed")
            os.makedirs(os.path.join(self.install, "bin"))
            os.symlink(node, os.path.join(self.install, "bin", "node"))
        if server_script is not None:
            self.add_server_script(server_script)
        self.report = os.path.join(self.root, "fixture-report.txt")
        self.proc = None
        self.started_at = None
        self.stdout_path = os.path.join(self.artifacts, "launcher-stdout.txt")
        self.stderr_path = os.path.join(self.artifacts, "launcher-stderr.txt")
        self.helpers = []

    # --- staging ----------------------------------------------------------------------------

    def add_server_script(self, fixture):
        os.makedirs(os.path.join(self.install, "server"), exist_ok=True)
        shutil.copy2(os.path.join(FIXTURES, fixture),
                     os.path.join(self.install, "server", "server.js"))

    def env(self):
        env = {k: v for k, v in os.environ.items()
               if not k.startswith("XDG_") and k not in ("PORT", "HOSTNAME", "NODE_ENV", "NO_AT_BRIDGE")}
        env.update({
            TAG_VAR: self.tag,
            "HOME": self.home,
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_RUNTIME_DIR": self.runtime,
            "QV_FIXTURE_REPORT": self.report,
            # For a sanitized build: the desktop libraries' own findings are not ours.
            "LSAN_OPTIONS": f"suppressions={os.path.join(HERE, 'lsan.supp')}",
            "UBSAN_OPTIONS": f"suppressions={os.path.join(HERE, 'ubsan.supp')}:print_stacktrace=1",
        })
        env.update(self.extra_env)
        return env

    def autostart_entry(self):
        return os.path.join(self.home, ".config", "autostart", "quorvantelios.desktop")

    # --- processes --------------------------------------------------------------------------

    def start(self, *args, wrapper=()):
        """`wrapper`: a command the launcher runs under (it must exec the launcher)."""
        self.started_at = time.monotonic()
        self.started_wall = time.time()
        self.proc = subprocess.Popen(
            [*wrapper, self.exe, *args], cwd=self.root, env=self.env(), stdin=subprocess.DEVNULL,
            stdout=open(self.stdout_path, "wb"), stderr=open(self.stderr_path, "wb"),
            start_new_session=True)
        return self.proc

    def start_again(self, *args, name="second"):
        """Another start of the same launcher in the same session, which must end within 30 s;
        gives its exit code and its standard error."""
        err_path = os.path.join(self.artifacts, f"{name}-stderr.txt")
        with open(err_path, "wb") as err:
            p = subprocess.Popen([self.exe, *args], cwd=self.root, env=self.env(),
                                 stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                 stderr=err, start_new_session=True)
            self.helpers.append(p)
            try:
                code = p.wait(timeout=30)
            except subprocess.TimeoutExpired:
                raise Failure(f"the {name} start did not end within 30 s")
        with open(err_path, encoding="utf-8", errors="replace") as f:
            return code, f.read()

    def launcher_pids(self):
        """The tagged processes that run the launcher's program."""
        out = []
        for pid in self.live_tagged():
            try:
                if os.path.realpath(f"/proc/{pid}/exe") == os.path.realpath(self.exe):
                    out.append(pid)
            except OSError:
                continue
        return out

    def start_helper(self, args):
        """A process of the test's own (e.g. a listener), tagged like the launcher."""
        p = subprocess.Popen(args, env=self.env(), stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                             start_new_session=True)
        self.helpers.append(p)
        return p

    def wait_exit(self, timeout):
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"the launcher did not end within {timeout} s")

    def stderr_text(self):
        with open(self.stderr_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def cleanup(self):
        for p in self.helpers:
            if p.poll() is None:
                p.kill()
            p.wait()
        if self.proc is not None and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        deadline = time.monotonic() + 10
        while True:
            left = [p for p in tagged_pids(self.tag) if pid_alive(p)]
            if not left:
                break
            for pid in left:
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
            if time.monotonic() > deadline:
                raise Failure(f"processes of the test outlived it: {left}")
            time.sleep(0.05)
        shutil.rmtree(self.root, ignore_errors=True)

    def live_tagged(self):
        return [p for p in tagged_pids(self.tag) if pid_alive(p)]

    def server_pids(self):
        """The tagged node processes (the server child and any fixture helpers)."""
        out = []
        for pid in self.live_tagged():
            try:
                with open(f"/proc/{pid}/cmdline", "rb") as f:
                    argv = f.read().split(b"\0")
            except OSError:
                continue
            if argv and os.path.basename(argv[0]) in (b"node", b"nodejs"):
                out.append(pid)
        return out

    # --- the window -------------------------------------------------------------------------

    def main_windows(self, only_visible):
        return main_windows_of(self.proc.pid, only_visible)

    def visible_main_window(self):
        for w in self.main_windows(only_visible=True):
            if xwin.is_viewable(w):
                return w
        return None

    def wait_window_visible(self, timeout=30):
        return wait_for("window \"main\" to map", self.visible_main_window, timeout)

    def page_texts(self):
        return atspi_read.texts(self.proc.pid)

    def wait_page_text(self, needle, timeout=30):
        def seen():
            return any(needle in t for t in self.page_texts())
        return wait_for(f"the page to show {needle!r}", seen, timeout, interval=0.2)

    def screenshot(self, name, wid="root"):
        path = os.path.join(self.artifacts, f"{name}.png")
        xwin.screenshot(path, wid)
        return path

    def close_window(self, wid):
        xwin.send_wm_delete_window(wid)

    # --- logs -------------------------------------------------------------------------------

    def log_files(self):
        found = []
        for folder, _, files in os.walk(self.home):
            found += [os.path.join(folder, f) for f in files if f.startswith("server-std")]
        return sorted(found)

    def log_dir(self):
        files = self.log_files()
        return os.path.dirname(files[0]) if files else None

    def fixture_report(self):
        """The fixture's report lines, without their times."""
        return [line.split("\t")[0] for line in self._report_lines()]

    def fixture_report_time(self, text):
        """Seconds from the launcher's start to the first report line `text`, or None."""
        for line in self._report_lines():
            what, _, stamp = line.partition("\t")
            if what == text and stamp:
                return int(stamp) / 1000.0 - self.started_wall
        return None

    def _report_lines(self):
        try:
            with open(self.report, encoding="utf-8") as f:
                return f.read().splitlines()
        except OSError:
            return []

    # --- the tray ---------------------------------------------------------------------------

    def tray_icons(self):
        return tray_icons_of(self.proc.pid)

    def tray_click(self, button):
        click_tray_icon(self.proc.pid, button)

    def tray_menu_choose(self, label):
        return choose_tray_menu_item(self.proc.pid, label)


def main_windows_of(pid, only_visible):
    """Windows of `pid` titled like window "main" (xdotool's own name match ignores case)."""
    return [w for w in xwin.windows_of_pid(pid, only_visible=only_visible)
            if (xwin.title(w) or "").startswith("Quorvantelios \u2014")]


def tray_icons_of(pid):
    """The tray icon windows of process `pid` embedded in the tray host."""
    embedded = set(_tray_host_embedded_windows())
    return [w for w in xwin.windows_of_pid(pid) if w in embedded]


def click_tray_icon(pid, button):
    icons = wait_for("the tray icon", lambda: tray_icons_of(pid), 20)
    x, y, w, h = xwin.geometry(icons[0])
    xwin.click(x + w // 2, y + h // 2, button)


def choose_tray_menu_item(pid, label, timeout=20):
    """Opens the tray menu with a right click and clicks the item `label` with the mouse.
    Gives the monotonic time just before the item's click."""
    click_tray_icon(pid, 3)
    center = wait_for(f"the tray menu item {label!r}",
                      lambda: _showing_center(atspi_read.find(pid, "menu item", label)),
                      timeout, interval=0.1)
    clicked = time.monotonic()
    xwin.click(*center)
    return clicked


def _showing_center(node):
    if node is None:
        return None
    try:
        states = node.get_state_set()
        if not states.contains(atspi_read.Atspi.StateType.SHOWING):
            return None
    except Exception:  # noqa: BLE001 - a node that went away reads as not shown
        return None
    return atspi_read.screen_center(node)


def _tray_host_embedded_windows():
    """Windows reparented into the tray host (trayer) at any depth."""
    out = []
    for host in xwin.find_by_class("trayer"):
        stack = [host]
        while stack:
            w = stack.pop()
            kids = xwin.children(w)
            out.extend(kids)
            stack.extend(kids)
    return out
