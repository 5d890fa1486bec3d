"""End-to-end runs of the real Windows program under Wine, with the stand-in engine (we cannot
run the real WebView2 runtime here) registered where the runtime registers, and a real Windows
Node.js running examples/server/server.js.

usage: cases.py CASE --exe quorvantelios.exe --engine EmbeddedBrowserWebView.dll
                --probe window_probe.exe --netstat netstat.exe --node node.exe
                --server server.js --leftover leftover_listener.js --prefixes DIR --work DIR
                [--timings FILE]

Each case runs in a network namespace of its own (port 3000 and the engine's control port are
its alone) with an X display of its own; the Wine prefix is shared by the cases, one at a time.
What the launcher asked of the engine is read from the engine's record and its control channel.
"""

import argparse
import glob
import html as html_text
import json
import os
import shutil
import socket
import subprocess
import sys
import time
import traceback

import standin_record
import url_handlers
import wine_session

TITLE = "Quorvantelios \u2014 GST Billing (v0.1.28)"
VERSION = "0.1.28"
IDENTIFIER = "com.quorvantelios.desktop"
OWN_ORIGIN = "http://quorvantelios.localhost/"
SERVER_PAGE = "http://127.0.0.1:3000/"
CONTROL_PORT = 47300
SERVER_MISSING = "The app's bundled server is missing. Checked: "
NOT_ALLOWED = "Command plugin:app|version not allowed by ACL"
HERE = os.path.dirname(os.path.abspath(__file__))
START_PAGE = os.path.join(HERE, "..", "..", "..", "frontend-dist", "index.html")

CASES = {}
# Cases whose install has no server (the start-up leaves its error page).
NO_SERVER_CASES = {"no_server_script", "engine_browser_process_exits"}


def case(fn):
    CASES[fn.__name__] = fn
    return fn


class Failure(AssertionError):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_for(what, predicate, timeout, interval=0.1):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise Failure(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(interval)


def port_accepts(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=0.5):
            return True
    except OSError:
        return False


class Run:
    """One launcher run in a staged install folder inside the prefix's drive C."""

    def __init__(self, args, session, name, with_server=True):
        self.args = args
        self.session = session
        self.prefix = session.prefix
        self.dir = os.path.join(args.work, name)
        shutil.rmtree(self.dir, ignore_errors=True)
        os.makedirs(self.dir)
        self.app = os.path.join(self.prefix, "drive_c", "qv-e2e-app")
        shutil.rmtree(self.app, ignore_errors=True)
        os.makedirs(self.app)
        shutil.copy2(args.exe, os.path.join(self.app, "quorvantelios.exe"))
        # Found before the system's netstat: the launcher's own folder is searched first.
        shutil.copy2(args.netstat, os.path.join(self.app, "netstat.exe"))
        if with_server:
            os.makedirs(os.path.join(self.app, "server"))
            shutil.copy2(args.server, os.path.join(self.app, "server", "server.js"))
            os.makedirs(os.path.join(self.app, "bin"))
            os.symlink(os.path.abspath(args.node), os.path.join(self.app, "bin", "node.exe"))
        self.record_path = os.path.join(self.dir, "engine-record.jsonl")
        self.pid_file = os.path.join(self.dir, "leftover.pid")
        self.handler_record = os.path.join(self.dir, "handled-urls.txt")
        self.process = None
        self.started_at = None
        self.children = []

    def env(self):
        return wine_session.wine_env(self.prefix, self.session.display, {
            "QV_STANDIN_CONTROL_PORT": str(CONTROL_PORT),
            "QV_STANDIN_RECORD": "Z:" + self.record_path.replace("/", "\\"),
            "QV_STANDIN_NETSTAT_PID_FILE": "Z:" + self.pid_file.replace("/", "\\"),
            "QV_STANDIN_HANDLER_RECORD": "Z:" + self.handler_record.replace("/", "\\"),
        })

    def start_leftover_listener(self):
        """A Windows Node.js listening on 3000, as a server of an earlier run left it."""
        out = open(os.path.join(self.dir, "leftover.out"), "wb")
        proc = subprocess.Popen(
            ["wine", os.path.abspath(self.args.node), os.path.abspath(self.args.leftover),
             "Z:" + self.pid_file.replace("/", "\\")],
            env=wine_session.wine_env(self.prefix, self.session.display),
            stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT)
        self.children.append(proc)
        wait_for("the leftover listener's port", lambda: port_accepts(3000), 60)
        wait_for("the leftover listener's process id",
                 lambda: os.path.exists(self.pid_file) and open(self.pid_file).read().strip(), 30)
        return proc

    def start(self, *extra):
        self.out = open(os.path.join(self.dir, "launcher.out"), "wb")
        self.err = open(os.path.join(self.dir, "launcher.err"), "wb")
        self.started_at = time.monotonic()
        self.process = subprocess.Popen(
            ["wine", "C:\\qv-e2e-app\\quorvantelios.exe", *extra], env=self.env(),
            cwd=self.app, stdin=subprocess.DEVNULL, stdout=self.out, stderr=self.err)
        self.children.append(self.process)

    def record(self):
        return standin_record.read(self.record_path)

    def wait_record(self, what, predicate, timeout=60):
        return wait_for(what, lambda: standin_record.find(self.record_path, predicate), timeout)

    def probe(self, *args):
        return subprocess.run(["wine", os.path.abspath(self.args.probe), *args], env=self.env(),
                              stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, timeout=60).returncode

    def wait_exit(self, timeout):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"the launcher did not end within {timeout} s")

    def log_files(self):
        local = os.path.join(self.prefix, "drive_c", "users")
        found = []
        for root, _, files in os.walk(local):
            if "AppData" in root and "server-stdout.log" in files:
                found.append(root)
        return found

    def close(self):
        for proc in self.children:
            if proc.poll() is None:
                proc.kill()
        wine_session.end_wineserver(self.prefix)
        for proc in self.children:
            try:
                proc.wait(10)
            except subprocess.TimeoutExpired:
                pass


class Control:
    """The stand-in engine's control channel: one command line, one answer line."""

    def __init__(self, port=CONTROL_PORT, timeout=60):
        self.sock = wait_for("the engine's control channel", lambda: self._connect(port), timeout)
        self.reader = self.sock.makefile("r", encoding="utf-8", newline="\n")

    @staticmethod
    def _connect(port):
        try:
            return socket.create_connection(("127.0.0.1", port), timeout=90)
        except OSError:
            return None

    def send(self, line):
        self.sock.sendall((line + "\n").encode())
        answer = self.reader.readline().rstrip("\r\n")
        if not answer:
            raise Failure(f"the control channel closed after {line!r}")
        return answer

    def ok(self, line):
        answer = self.send(line)
        check(answer.startswith("ok"), f"{line!r} answered {answer!r}")
        return answer[3:]

    def answer(self, ms=10000):
        """The next message the launcher posted to the page, or None."""
        reply = self.send(f"answer {ms}")
        if reply == "error timeout":
            return None
        check(reply.startswith("ok "), f"answer gave {reply!r}")
        return json.loads(reply[3:])

    def close(self):
        self.sock.close()


def call(control, source, cmd, call_id, args=None):
    """What the page's __QV_INVOKE__ posts, sent as if from `source`."""
    body = json.dumps({"id": call_id, "cmd": cmd, "args": args or {}})
    control.ok(f"message {source} {json.dumps(body)}")


def reply_of(out):
    message = json.loads(out["json"])
    return message


def expect_no_answer(control, what, ms=3000):
    out = control.answer(ms)
    check(out is None, f"{what} was answered: {out}")


# The prefix of this run: other builds on the machine stage the same install in prefixes of
# their own, and their processes are not this case's.
STAGED_PREFIX = {}


def staged_processes(program):
    """The running Wine processes of a program of the staged install, e.g. "bin\\node.exe"."""
    suffix = ("qv-e2e-app\\" + program).lower().encode()
    ours = ("WINEPREFIX=" + STAGED_PREFIX.get("path", "")).encode()
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                argv = f.read().split(b"\0")
            if not (argv and argv[0].lower().endswith(suffix)):
                continue
            with open(f"/proc/{entry}/environ", "rb") as f:
                environment = f.read().split(b"\0")
        except OSError:
            continue
        if "path" not in STAGED_PREFIX or ours in environment:
            found.append(int(entry))
    return found


def server_processes():
    """The launcher's Node.js server children: Wine processes of the staged bin\\node.exe."""
    return staged_processes("bin\\node.exe")


def launcher_processes():
    """The running copies of the staged quorvantelios.exe."""
    return staged_processes("quorvantelios.exe")


def start_page_served(run):
    with open(START_PAGE, encoding="utf-8", newline="") as f:
        expected = f.read()
    entry = run.wait_record("the start page from the own origin", lambda e: (
        e.get("event") == "resource" and e.get("uri") == OWN_ORIGIN + "index.html"))
    check(entry.get("status") == 200 and entry.get("content_type") == "text/html",
          f"the start page was served as {entry}")
    check(entry.get("text") == expected, "the start page's bytes differ from frontend-dist")
    check(not entry.get("problems"), f"the engine found problems: {entry.get('problems')}")


def application_profiles(run, *below):
    return glob.glob(os.path.join(run.prefix, "drive_c", "users", "*", "AppData", "Local",
                                  IDENTIFIER, "EBWebView", *below))


def clear_application_profiles(run):
    """The prefix is shared: no earlier run's profile stands for this one's."""
    for folder in application_profiles(run):
        shutil.rmtree(folder, ignore_errors=True)


def profile_in_application_folder(run):
    """The engine's profile in <LocalAppData>\\<identifier>\\EBWebView, where the engine itself
    puts it inside the data folder it is given; no EBWebView inside that."""
    check(application_profiles(run, "standin-engine-was-here"),
          f"no engine profile in {IDENTIFIER}\\EBWebView")
    nested = application_profiles(run, "EBWebView")
    check(not nested, f"the profile went one folder too deep: {nested}")


def quit_from_tray(run, timeout=30):
    """The tray menu's last item, "Quit"."""
    wait_for("the tray menu", lambda: run.probe("tray-choose", "2") == 0, 60, 1)
    return run.wait_exit(timeout)


@case
def normal_start(run, control, timings):
    """Start page, port clean-up, server with its logs, navigation, window shown, commands from
    the server's page refused, Quit ends the launcher and its server."""
    leftover = run.start_leftover_listener()
    clear_application_profiles(run)
    run.start()
    environment = run.wait_record("the engine's environment", lambda e: e.get("event") == "environment")
    check(environment.get("user_data_folder", "").endswith("\\AppData\\Local\\" + IDENTIFIER),
          f"the engine's data are not in LocalAppData: {environment}")
    profile_in_application_folder(run)
    start_page_served(run)
    wait_for("the leftover listener to be ended", lambda: leftover.poll() is not None, 60)
    navigation = run.wait_record("the navigation to the server", lambda e: (
        e.get("event") == "navigate" and e.get("uri") == "http://127.0.0.1:3000"), 90)
    timings["start_to_navigation_s"] = round(time.monotonic() - run.started_at, 2)
    check(navigation.get("by") == "script", f"the navigation came {navigation}")
    run.wait_record("the server's page", lambda e: (
        e.get("event") == "navigation_completed" and e.get("uri", "").startswith(SERVER_PAGE.rstrip("/"))
        and e.get("success")), 60)
    logs = run.log_files()
    check(len(logs) == 1 and "AppData" in logs[0] and IDENTIFIER in logs[0],
          f"the server's logs are not in LocalAppData: {logs}")
    wait_for("window main to be shown", lambda: run.probe("visible", TITLE) == 0, 60, 0.5)

    started = time.monotonic()
    call(control, SERVER_PAGE, "plugin:app|version", "server-1")
    out = control.answer()
    timings["refused_round_trip_ms"] = round((time.monotonic() - started) * 1000, 1)
    check(out is not None, "the server page's call got no answer")
    message = reply_of(out)
    check(message == {"qvBridgeReply": "server-1", "ok": False, "value": NOT_ALLOWED},
          f"the server page's call was answered {message}")

    check(server_processes(), "no server process runs")
    code = quit_from_tray(run)
    check(code == 0, f"the launcher ended with {code} after Quit")
    wait_for("the server to end", lambda: not server_processes(), 30)
    check(not port_accepts(3000), "port 3000 still accepts after Quit")


def start_again(run, name, *extra):
    """Another start of the launcher in the same session: its exit code and standard error."""
    err_path = os.path.join(run.dir, f"{name}.err")
    with open(err_path, "wb") as err:
        proc = subprocess.Popen(
            ["wine", "C:\\qv-e2e-app\\quorvantelios.exe", *extra], env=run.env(),
            cwd=run.app, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=err)
        run.children.append(proc)
        try:
            code = proc.wait(90)
        except subprocess.TimeoutExpired:
            raise Failure(f"the {name} start did not end within 90 s")
    with open(err_path, encoding="utf-8", errors="replace") as f:
        return code, f.read()


@case
def second_start(run, control, timings):
    """A start while the launcher runs hands over to it and ends with 0: with --hidden the
    hidden window stays hidden, without it the first launcher shows its window; the first
    launcher's server is left running."""
    run.start("--hidden")
    run.wait_record("the server's page", lambda e: (
        e.get("event") == "navigation_completed" and e.get("uri", "").startswith(SERVER_PAGE.rstrip("/"))
        and e.get("success")), 120)
    check(run.probe("visible", TITLE) == 1, "the window is not hidden after a --hidden start")
    servers = wait_for("the server process", server_processes, 30)
    launchers = launcher_processes()
    check(len(launchers) == 1, f"launcher processes {launchers}")

    for name, extra in (("hidden-second", ["--hidden"]), ("second", [])):
        started = time.monotonic()
        code, err = start_again(run, name, *extra)
        timings[f"{name.replace('-', '_')}_start_s"] = round(time.monotonic() - started, 2)
        check(code == 0, f"the {name} start ended with {code}: {err[-2000:]!r}")
        check(run.process.poll() is None, f"the first launcher ended after the {name} start")
        check(launcher_processes() == launchers,
              f"launcher processes {launcher_processes()} after the {name} start")
        check(sorted(server_processes()) == sorted(servers),
              f"servers {server_processes()} after the {name} start, before {servers}")
        check(port_accepts(3000), f"port 3000 stopped accepting after the {name} start")
        if extra:
            time.sleep(1.0)  # what a wrongly posted show would need
            check(run.probe("visible", TITLE) == 1, "a second start with --hidden showed the window")
    wait_for("window main to be shown", lambda: run.probe("visible", TITLE) == 0, 60, 0.5)
    navigations = [e for e in run.record()
                   if e.get("event") == "navigate" and e.get("uri") == "http://127.0.0.1:3000"]
    check(len(navigations) == 1, f"the window was navigated again: {navigations}")
    code = quit_from_tray(run)
    check(code == 0, f"the launcher ended with {code} after Quit")


@case
def no_server_script(run, control, timings):
    """The error page with the searched paths; the own origin's call admitted; Try again."""
    run.start()
    start_page_served(run)
    written = run.wait_record("the error page", lambda e: e.get("event") == "document_written")
    # The texts go into the page escaped for HTML.
    html = html_text.unescape(written["html"])
    check(written["uri"] == OWN_ORIGIN + "index.html", f"the error page went to {written['uri']}")
    check(SERVER_MISSING in html, "the error page lacks the missing-server message")
    # The resource folder and the executable's folder are both the install folder here: each
    # path is named once.
    searched = ", ".join(["C:\\qv-e2e-app\\server\\server.js",
                          "C:\\qv-e2e-app\\resources\\server\\server.js"])
    check(SERVER_MISSING + searched + ". " in html, "the error page does not list the searched paths")
    wait_for("window main to be shown", lambda: run.probe("visible", TITLE) == 0, 60, 0.5)

    started = time.monotonic()
    call(control, OWN_ORIGIN + "index.html", "plugin:app|version", "own-1")
    out = control.answer()
    timings["admitted_round_trip_ms"] = round((time.monotonic() - started) * 1000, 1)
    check(out is not None, "the start page's call got no answer")
    check(reply_of(out) == {"qvBridgeReply": "own-1", "ok": True, "value": VERSION},
          f"the start page's call was answered {reply_of(out)}")

    # Policy: no popup windows of ours, permission requests denied, no developer tools.
    popup = json.loads(control.ok("popup http://127.0.0.1:3000/elsewhere"))
    check(popup.get("handled") is True and not popup.get("popup_opened"),
          f"a popup request was let through: {popup}")
    for kind in (1, 2, 3, 4, 6):
        permission = json.loads(control.ok(f"permission {kind} {OWN_ORIGIN}index.html"))
        check(permission.get("state") == 2, f"permission {kind} was not denied: {permission}")
    devtools = [e for e in run.record()
                if e.get("event") == "setting" and e.get("name") == "AreDevToolsEnabled"]
    check(devtools and devtools[-1]["value"] is False, f"developer tools are on: {devtools}")

    # "Try again" reloads the start page, and the start-up runs again.
    control.ok("reload")
    run.wait_record("the start page again", lambda e: (
        e.get("event") == "navigation_completed" and e.get("uri") == OWN_ORIGIN + "index.html"
        and e.get("id", 0) > 1))
    wait_for("a second error page", lambda: len(
        [e for e in run.record() if e.get("event") == "document_written"]) >= 2, 60)

    code = quit_from_tray(run)
    check(code == 0, f"the launcher ended with {code} after Quit")


@case
def sender_is_the_document_that_sent(run, control, timings):
    """A call from the server's page counts for the server's page, also while and after the
    frame commits the own origin; the own origin's later calls work."""
    run.start()
    run.wait_record("the server's page", lambda e: (
        e.get("event") == "navigation_completed" and e.get("uri", "").startswith(SERVER_PAGE.rstrip("/"))
        and e.get("success")), 120)
    size = {"width": 1000, "height": 700}

    control.ok(f"commit {OWN_ORIGIN}")
    call(control, SERVER_PAGE, "plugin:window|set_size", "while-1", size)
    expect_no_answer(control, "the server page's call during the commit")
    control.ok("complete")
    run.wait_record("the own origin's document", lambda e: (
        e.get("event") == "navigation_completed" and e.get("uri") == OWN_ORIGIN))
    call(control, SERVER_PAGE, "plugin:window|set_size", "after-1", size)
    expect_no_answer(control, "the server page's call after the commit")

    call(control, OWN_ORIGIN, "plugin:window|inner_size", "own-size")
    out = control.answer()
    check(out is not None, "the own origin's call got no answer")
    message = reply_of(out)
    check(message.get("ok") is True, f"the own origin's call was refused: {message}")
    inner = message["value"]
    check((inner.get("width"), inner.get("height")) != (1000, 700),
          f"a refused call resized the window: {inner}")
    code = quit_from_tray(run)
    check(code == 0, f"the launcher ended with {code} after Quit")


EXITS_AT_ONCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "launcher",
                             "e2e", "fixtures", "exits_at_once.js")
# The server's lines stand in a block of their own after the message.
STOPPED = ("The app's local server stopped during start-up (exit code 1). The last lines of "
           "server-stderr.log:<code ")
STOPPED_LINES = "\">Error: Cannot find module '/srv/<gone> & \"missing\".js'</code></p>"


@case
def server_exits_at_once(run, control, timings):
    """A server that exits at once: the error page gives its exit code and its stderr line
    without waiting out the 30 s; "Try again" starts it again and keeps the first start's logs."""
    shutil.copy2(EXITS_AT_ONCE, os.path.join(run.app, "server", "server.js"))
    # The prefix is shared: logs of earlier cases' runs would stand for this one's first start.
    for folder in run.log_files():
        for name in os.listdir(folder):
            if name.startswith("server-std"):
                os.remove(os.path.join(folder, name))
    run.start()
    written = run.wait_record("the error page", lambda e: e.get("event") == "document_written", 60)
    timings["start_to_stopped_page_s"] = round(time.monotonic() - run.started_at, 2)
    check(timings["start_to_stopped_page_s"] < 25,
          f"the error page came after {timings['start_to_stopped_page_s']} s")
    html = html_text.unescape(written["html"])
    check(STOPPED in html, f"the error page lacks the stopped-server message: {html[-1500:]}")
    check(STOPPED_LINES in html, f"the error page lacks the server's line: {html[-1500:]}")
    logs = run.log_files()
    check(len(logs) == 1, f"log folders: {logs}")
    previous = os.path.join(logs[0], "server-stderr.previous.log")
    check(not os.path.exists(previous), "a previous log exists before a second start")
    control.ok("reload")
    wait_for("a second error page", lambda: len(
        [e for e in run.record() if e.get("event") == "document_written"]) >= 2, 60)
    with open(previous, encoding="utf-8", errors="replace") as f:
        check("Cannot find module" in f.read(), "the first start's stderr log was not kept")
    code = quit_from_tray(run)
    check(code == 0, f"the launcher ended with {code} after Quit")


RUNTIME_MISSING_LINE = ("thread 'main' failed: error while running the application: "
                        "Microsoft Edge WebView2 Runtime is not installed")


@case
def no_runtime(run, control, timings):
    """No WebView2 runtime registered: the shell cannot be built, standard error has the report,
    the message box says in plain words what is missing and how to get it and offers the
    download page; No ends the launcher with 101 and opens nothing."""
    wine_session.uninstall_engine(run.prefix)
    run.start()
    err_path = os.path.join(run.dir, "launcher.err")
    wait_for("the report on standard error", lambda: RUNTIME_MISSING_LINE in open(
        err_path, encoding="utf-8", errors="replace").read(), 60)
    box_path = os.path.join(run.dir, "box.txt")
    wait_for("the message box", lambda: run.probe(
        "box-text", "Quorvantelios", wine_session.drive_z(box_path)) == 0, 60, 0.5)
    with open(box_path, encoding="utf-8") as f:
        box = f.read()
    for words in ("Quorvantelios needs the Microsoft Edge WebView2 Runtime",
                  "not installed on this computer", "Evergreen Bootstrapper",
                  "Then start Quorvantelios again.", "Open the download page now?", "&Yes\n",
                  "&No\n"):
        check(words in box, f"the box lacks {words!r}: {box!r}")
    check("thread 'main'" not in box, f"the box shows the raw report: {box!r}")
    check(run.probe("press", "Quorvantelios", "7") == 0, "No could not be pressed")
    code = run.wait_exit(60)
    check(code == 101, f"the launcher ended with {code}")


def ends_fatally(run, text):
    """The launcher prints text on standard error, shows it in the system's message box, which
    the user closes, and ends with 101."""
    err_path = os.path.join(run.dir, "launcher.err")

    def error_output():
        with open(err_path, encoding="utf-8", errors="replace") as f:
            return f.read()
    wait_for(f"{text!r} on standard error", lambda: text in error_output(), 60)
    wait_for("the message box", lambda: run.probe("dismiss", "Quorvantelios") == 0, 60, 0.5)
    code = run.wait_exit(60)
    check(code == 101, f"the launcher ended with {code}")


@case
def engine_fails_after_start(run, control, timings):
    """The engine cannot make its environment (a file stands where its data folder goes): the
    windows would stay without pages, so the launcher reports it as a fatal failure, on standard
    error and in the message box, and ends with 101."""
    blockers = []
    for local in glob.glob(os.path.join(run.prefix, "drive_c", "users", "*", "AppData", "Local")):
        if os.path.basename(os.path.dirname(os.path.dirname(local))) == "Public":
            continue
        folder = os.path.join(local, IDENTIFIER)
        os.makedirs(folder, exist_ok=True)
        blocker = os.path.join(folder, "EBWebView")
        shutil.rmtree(blocker, ignore_errors=True)
        with open(blocker, "w") as f:
            f.write("not a folder\n")
        blockers.append(blocker)
    check(blockers, "no user profile in the prefix")
    try:
        run.start()
        run.wait_record("the engine's failed environment", lambda e: (
            e.get("event") == "environment" and e.get("result", 0) != 0), 60)
        ends_fatally(run, "the web engine could not start")
    finally:
        for blocker in blockers:
            os.remove(blocker)


def server_serving(run):
    run.wait_record("the server's page", lambda e: (
        e.get("event") == "navigation_completed"
        and e.get("uri", "").startswith(SERVER_PAGE.rstrip("/")) and e.get("success")), 90)
    servers = server_processes()
    check(servers, "no server process runs")
    return servers


def expect_server_gone():
    wait_for("the server to end", lambda: not server_processes(), 30)
    check(not port_accepts(3000), "port 3000 still accepts")


@case
def terminated_launcher_takes_its_server(run, control, timings):
    """Ended outright, the launcher can stop nothing itself: the system ends its server with it,
    since the server runs in the launcher's job object."""
    run.start()
    server_serving(run)
    check(run.probe("terminate", TITLE) == 0, "the launcher could not be terminated")
    # Wine does not hand the Windows exit code of a terminated process to its Unix parent.
    run.wait_exit(30)
    expect_server_gone()


@case
def session_end_takes_quit_path(run, control, timings):
    """A logoff's WM_QUERYENDSESSION and WM_ENDSESSION: the launcher agrees, ends its server and
    ends with 0 before it answers, as after "Quit"."""
    run.start()
    server_serving(run)
    check(run.probe("end-session", TITLE) == 0, "the launcher held up the logoff")
    code = run.wait_exit(30)
    check(code == 0, f"the launcher ended with {code} at the session's end")
    expect_server_gone()


@case
def links_leave_the_window(run, control, timings):
    """A link with a target and a mailto: link reach the system's handler once each, the address
    its only argument, and the page stays; file: and Windows' tools on files go nowhere, nor what
    the page asks for without the user; the server's own pages come into the window."""
    run.start()
    run.wait_record("the server's page", lambda e: (
        e.get("event") == "navigation_completed" and e.get("uri", "").startswith(SERVER_PAGE.rstrip("/"))
        and e.get("success")), 120)

    def handled(count):
        return wait_for(f"{count} address(es) at the handler",
                        lambda: len(url_handlers.handled(run.handler_record)) >= count and
                        url_handlers.handled(run.handler_record), 30)

    def page_stayed(after):
        state = json.loads(control.ok("state"))
        check(state["source"].startswith(SERVER_PAGE.rstrip("/")),
              f"after {after} the window shows {state['source']}")

    def starting(uri):
        return run.wait_record(f"the navigation to {uri}", lambda e: (
            e.get("event") == "navigation_starting" and e.get("uri") == uri))

    popup = json.loads(control.ok("popup https://example.invalid/report?x=1"))
    check(popup.get("handled") is True and not popup.get("popup_opened"),
          f"the engine opened its own window: {popup}")
    check(handled(1)[0] == ["https://example.invalid/report?x=1"],
          f"the link with a target reached the handler as {handled(1)[0]}")
    page_stayed("a link with a target")
    time.sleep(0.4)  # a person's pace: no more than a few addresses go out a second

    mail = "mailto:accounts@example.com?subject=Invoice%207&attach=C:%5Cusers%5Cpublic%5Ca.txt"
    control.ok(f"navigate {mail}")
    check(starting(mail).get("cancelled") is True, "the engine went on with the mailto: link")
    check(handled(2)[1] == ["mailto:accounts@example.com?subject=Invoice%207"],
          f"the mailto: link reached the handler as {handled(2)[1]}")
    page_stayed("a mailto: link")

    for uri in ("ms-msdt:/id%20PCWDiagnostic%20/skip%20force", "file:///C:/windows/win.ini",
                "search-ms:query=x&crumb=location:%5C%5Chost%5Cshare", "ms-officecmd:%7B%7D"):
        time.sleep(0.4)
        control.ok(f"navigate {uri}")
        check(starting(uri).get("cancelled") is True, f"the engine went on with {uri}")
        refused = json.loads(control.ok(f"popup {uri}"))
        check(refused.get("handled") is True and not refused.get("popup_opened"),
              f"a new window for {uri} was let through: {refused}")
        page_stayed(uri)
    # What the page does on its own goes nowhere.
    control.ok("popup-unasked https://example.invalid/unasked")
    control.ok("navigate-unasked mailto:unasked@example.com")
    check(starting("mailto:unasked@example.com").get("cancelled") is True,
          "the engine went on with the page's own mailto:")
    # The server's own page asked for in a new window comes into this one.
    inside = SERVER_PAGE + "in-the-window"
    control.ok(f"popup {inside}")
    run.wait_record("the window's navigation to the server's page", lambda e: (
        e.get("event") == "navigate" and e.get("uri") == inside and e.get("by") == "Navigate"))

    time.sleep(1.5)  # what a late hand-off would need
    got = url_handlers.handled(run.handler_record)
    check(len(got) == 2, f"the handler was started {len(got)} times: {got}")
    prompts = [e for e in run.record() if e.get("event") == "external_scheme_prompt"]
    check(not prompts, f"the engine asked the user itself: {prompts}")
    code = quit_from_tray(run)
    check(code == 0, f"the launcher ended with {code} after Quit")


RUN_KEYS = (r"HKCU\Software\Microsoft\Windows\CurrentVersion\Run",
            r"HKLM\Software\Microsoft\Windows\CurrentVersion\Run")
PACKAGE_NAME = "quorvantelios"


def run_value_written(run):
    """Whether start at login was turned on: the package's value under either Run key."""
    for key in RUN_KEYS:
        found = subprocess.run(["wine", "reg", "query", key, "/v", PACKAGE_NAME],
                               env=wine_session.wine_env(run.prefix), stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=60)
        if found.returncode == 0 and PACKAGE_NAME.encode() in found.stdout.lower():
            return True
    return False


@case
def own_host_on_another_port(run, control, timings):
    """The server's page sends the window to its own server under the own host's name: the
    engine resolves every *.localhost name to 127.0.0.1, so http://quorvantelios.localhost:3000/
    is the server's page again, not ours. It loads, and its calls are refused as every server
    page's are; start at login stays off."""
    for key in RUN_KEYS:  # the prefix is shared: no value of an earlier case stands for this one
        subprocess.run(["wine", "reg", "delete", key, "/v", PACKAGE_NAME, "/f"],
                       env=wine_session.wine_env(run.prefix), stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
    check(not run_value_written(run), "a Run value is there before the start")
    run.start()
    server_serving(run)
    moved = "http://quorvantelios.localhost:3000/"
    control.ok(f"navigate {moved}")
    run.wait_record("the server's page under the own host's name", lambda e: (
        e.get("event") == "navigation_completed" and e.get("uri") == moved and e.get("success")),
        60)
    fetched = [e for e in run.record() if e.get("event") == "fetch" and e.get("uri") == moved]
    check(fetched and fetched[-1].get("status") == 200,
          f"the page did not come from the server: {fetched}")
    calls = (("plugin:app|version", {}), ("plugin:autostart|enable", {}),
             ("plugin:window|set_size", {"width": 1000, "height": 700}))
    for number, (cmd, args) in enumerate(calls):
        call(control, "-", cmd, f"moved-{number}", args)
        out = control.answer()
        check(out is not None, f"the moved page's {cmd} got no answer")
        message = reply_of(out)
        check(message == {"qvBridgeReply": f"moved-{number}", "ok": False,
                          "value": f"Command {cmd} not allowed by ACL"},
              f"the moved page's {cmd} was answered {message}")
    check(not run_value_written(run), "the moved page turned start at login on")
    code = quit_from_tray(run)
    check(code == 0, f"the launcher ended with {code} after Quit")


# ---- the engine's processes failing

ENGINE_FAILURE_TEXT = "The window's web engine stopped twice in a row"


def events_of(run, name, **fields):
    return [e for e in run.record() if e.get("event") == name
            and all(e.get(k) == v for k, v in fields.items())]


def served_and_answering(run, control, call_id):
    """The server's page has loaded, and a call from it is answered (refused by its grants)."""
    call(control, "-", "plugin:app|version", call_id)
    out = control.answer()
    check(out is not None, f"the server page's call {call_id} got no answer")
    check(reply_of(out) == {"qvBridgeReply": call_id, "ok": False, "value": NOT_ALLOWED},
          f"the server page's call was answered {reply_of(out)}")


def server_page_loads(run):
    return len([e for e in events_of(run, "navigation_completed", success=True)
                if e.get("uri", "").startswith(SERVER_PAGE.rstrip("/"))])


def render_failure_reloads(run, control, kind):
    run.start()
    server_serving(run)
    served_and_answering(run, control, "before")
    loads = server_page_loads(run)
    control.ok(f"fail-process {kind}")
    wait_for("the server's page loaded again", lambda: server_page_loads(run) > loads, 60)
    again = [e for e in events_of(run, "navigate") if e.get("uri", "").startswith(
        SERVER_PAGE.rstrip("/"))][-1]
    check(again.get("by") == "Navigate", f"the page came back {again}")
    served_and_answering(run, control, "after")
    code = quit_from_tray(run)
    check(code == 0, f"the launcher ended with {code} after Quit")


@case
def engine_render_process_exits(run, control, timings):
    """The page's process exits: the host loads the server's page again, which answers."""
    render_failure_reloads(run, control, "render-exited")


@case
def engine_render_process_hangs(run, control, timings):
    """The page's process stops answering: the same reload brings the page back."""
    render_failure_reloads(run, control, "render-unresponsive")


@case
def engine_render_process_fails_again_at_once(run, control, timings):
    """A page that takes its process down again right after it came back is not loaded a third
    time: the failure page stands over the start page, and its Try again brings the server's
    page back."""
    run.start()
    server_serving(run)
    loads = server_page_loads(run)
    control.ok("fail-process render-exited")
    wait_for("the server's page loaded again", lambda: server_page_loads(run) > loads, 60)
    control.ok("fail-process render-exited")
    written = run.wait_record("the failure page", lambda e: e.get("event") == "document_written")
    check(written["uri"] == OWN_ORIGIN + "index.html", f"the failure page went to {written['uri']}")
    check(ENGINE_FAILURE_TEXT in html_text.unescape(written["html"]),
          "the failure page lacks its message")
    time.sleep(2)
    check(server_page_loads(run) == loads + 1, "the server's page was loaded a third time")
    control.ok("reload")  # the failure page's Try again
    wait_for("the server's page after Try again", lambda: server_page_loads(run) > loads + 1, 60)
    served_and_answering(run, control, "after")
    code = quit_from_tray(run)
    check(code == 0, f"the launcher ended with {code} after Quit")


@case
def engine_browser_process_exits(run, control, timings):
    """The engine's main process exits while the start-up's error page shows: the old web view is
    closed for good; a new environment and controller in the same window load the start page,
    the error page is written again, and the own origin's call is answered."""
    run.start()
    first = run.wait_record("the error page", lambda e: e.get("event") == "document_written")
    check(SERVER_MISSING in html_text.unescape(first["html"]), "the first page is not the error page")
    control.ok("fail-process browser-exited")
    wait_for("a second environment", lambda: len(events_of(run, "environment")) >= 2, 60)
    wait_for("a second controller", lambda: len(events_of(run, "controller")) >= 2, 60)
    wait_for("the error page written again",
             lambda: len(events_of(run, "document_written")) >= 2, 60)
    again = events_of(run, "document_written")[-1]
    check(again["html"] == first["html"], "the page written again differs from the error page")
    check(len(events_of(run, "resource", uri=OWN_ORIGIN + "index.html")) >= 2,
          "the start page was not loaded again")
    call(control, OWN_ORIGIN + "index.html", "plugin:app|version", "own-after")
    out = control.answer()
    check(out is not None, "the start page's call got no answer after the new web view")
    check(reply_of(out) == {"qvBridgeReply": "own-after", "ok": True, "value": VERSION},
          f"the start page's call was answered {reply_of(out)}")
    wait_for("window main to be shown", lambda: run.probe("visible", TITLE) == 0, 60, 0.5)
    code = quit_from_tray(run)
    check(code == 0, f"the launcher ended with {code} after Quit")


@case
def engine_browser_process_exits_and_cannot_start(run, control, timings):
    """The engine's main process exits and a new environment cannot be made: a fatal failure,
    on standard error and in the message box, and the end with 101."""
    run.start()
    server_serving(run)
    control.ok("fail-next-environment 80004005")
    control.ok("fail-process browser-exited")
    ends_fatally(run, "the web engine could not start again after its main process ended")
    expect_server_gone()


POLICY_ROOT = "HKCU\\Software\\Policies\\Microsoft\\Edge\\WebView2"
FIXED_RUNTIME_NAME = "Microsoft.WebView2.FixedVersionRuntime.120.0.2210.91.x64"
CANARY_KEY = ("HKLM\\Software\\WOW6432Node\\Microsoft\\EdgeUpdate\\ClientState\\"
              "{65C35B14-6C1D-4122-AC46-7148CC9D6497}")


def fixed_runtime(run, parent):
    """A copy of the engine laid out as a fixed-version runtime: <folder>\\EBWebView\\x64."""
    folder = os.path.join(run.prefix, "drive_c", parent, FIXED_RUNTIME_NAME)
    shutil.rmtree(os.path.dirname(folder), ignore_errors=True)
    os.makedirs(os.path.join(folder, "EBWebView", "x64"))
    shutil.copy2(run.args.engine, os.path.join(folder, "EBWebView", "x64",
                                               "EmbeddedBrowserWebView.dll"))
    return "C:\\" + parent + "\\" + FIXED_RUNTIME_NAME


def start_with(run, extra, record_name):
    """A start with variables added to the launcher's environment and a record of its own."""
    run.record_path = os.path.join(run.dir, record_name)
    plain_env = run.env
    run.env = lambda: dict(plain_env(), QV_STANDIN_RECORD=wine_session.drive_z(run.record_path),
                           **extra)
    try:
        run.start()
    finally:
        run.env = plain_env


@case
def administrator_chose_runtime(run, control, timings):
    """No runtime installed, but the user's policy names a fixed-version runtime's folder and
    added browser arguments, and the environment a data folder: the launcher uses that runtime
    (runtime type 1) with those arguments and that folder, and shows the server's page. Then the
    environment's browser folder, which comes before the policy's; then, with installed runtimes
    only, the channel preference that takes a preview channel first."""
    wine_session.uninstall_engine(run.prefix)
    by_policy = fixed_runtime(run, "qv-policy-runtime")
    by_environment = fixed_runtime(run, "qv-env-runtime")
    data = os.path.join(run.prefix, "drive_c", "qv-chosen-data")
    shutil.rmtree(data, ignore_errors=True)
    wine_session.reg_add(run.prefix, POLICY_ROOT + "\\BrowserExecutableFolder", "quorvantelios.exe",
                         by_policy)
    wine_session.reg_add(run.prefix, POLICY_ROOT + "\\AdditionalBrowserArguments", "*",
                         "--qv-policy-argument")
    try:
        start_with(run, {"WEBVIEW2_USER_DATA_FOLDER": "C:\\qv-chosen-data"}, "policy.jsonl")
        entry = run.wait_record("the engine's entry", lambda e: e.get("event") == "entry", 60)
        check(entry.get("runtime_type") == 1, f"the fixed runtime was not asked for: {entry}")
        check(entry.get("dll", "").lower().startswith(by_policy.lower() + "\\ebwebview\\x64\\"),
              f"another engine was loaded: {entry}")
        environment = run.wait_record("the engine's environment",
                                      lambda e: e.get("event") == "environment", 30)
        check(environment.get("user_data_folder") == "C:\\qv-chosen-data",
              f"the chosen data folder was not given: {environment}")
        check(environment.get("arguments", "").split(" ")[-1] == "--qv-policy-argument",
              f"the policy's browser arguments were not added: {environment}")
        check(os.path.isdir(os.path.join(data, "EBWebView")), "no profile in the chosen folder")
        server_serving(run)
        code = quit_from_tray(run)
        check(code == 0, f"the launcher ended with {code} after Quit")

        start_with(run, {"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER": by_environment}, "environment.jsonl")
        entry = run.wait_record("the engine's entry", lambda e: e.get("event") == "entry", 60)
        check(entry.get("runtime_type") == 1 and entry.get("dll", "").lower().startswith(
            by_environment.lower() + "\\"), f"the environment's runtime was not used: {entry}")
        run.wait_record("the start page", lambda e: (
            e.get("event") == "navigation_completed" and e.get("uri", "").startswith(OWN_ORIGIN)),
            60)
        code = quit_from_tray(run)
        check(code == 0, f"the launcher ended with {code} after Quit")

        # No fixed runtime chosen, the released and the canary channel installed: the channel
        # preference takes the canary first.
        for policy in ("BrowserExecutableFolder", "AdditionalBrowserArguments"):
            delete_policy(run, policy)
        wine_session.install_engine(run.prefix, run.args.engine)
        canary = os.path.join(run.prefix, "drive_c", "qv-canary-engine", "121.0.0.0")
        shutil.rmtree(os.path.dirname(canary), ignore_errors=True)
        os.makedirs(os.path.join(canary, "EBWebView", "x64"))
        shutil.copy2(run.args.engine, os.path.join(canary, "EBWebView", "x64",
                                                   "EmbeddedBrowserWebView.dll"))
        wine_session.reg_add(run.prefix, CANARY_KEY, "EBWebView", "C:\\qv-canary-engine\\121.0.0.0")
        start_with(run, {"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE": "1"}, "channel.jsonl")
        entry = run.wait_record("the engine's entry", lambda e: e.get("event") == "entry", 60)
        check(entry.get("runtime_type") == 0 and "\\qv-canary-engine\\" in entry.get("dll", ""),
              f"the preview channel was not taken first: {entry}")
        code = quit_from_tray(run)
        check(code == 0, f"the launcher ended with {code} after Quit")
    finally:
        for policy in ("BrowserExecutableFolder", "AdditionalBrowserArguments"):
            delete_policy(run, policy)
        subprocess.run(["wine", "reg", "delete", CANARY_KEY, "/v", "EBWebView", "/f"],
                       env=wine_session.wine_env(run.prefix), stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)


def delete_policy(run, policy):
    subprocess.run(["wine", "reg", "delete", POLICY_ROOT + "\\" + policy, "/f"],
                   env=wine_session.wine_env(run.prefix), stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    for name in ("exe", "engine", "probe", "netstat", "node", "server", "leftover", "prefix",
                 "work"):
        parser.add_argument("--" + name, required=True)
    parser.add_argument("--timings")
    parser.add_argument("--url-handler")
    args = parser.parse_args()
    if not wine_session.in_private_network():
        wine_session.reexec_in_private_network()
    args.work = os.path.abspath(args.work)
    shared = wine_session.SharedPrefix(args.prefix, args.engine)
    if args.url_handler:
        url_handlers.install(shared.prefix, args.url_handler)
    STAGED_PREFIX["path"] = shared.prefix
    xvfb = wine_session.Xvfb()
    session = argparse.Namespace(prefix=shared.prefix, display=xvfb.display)
    run = Run(args, session, args.case, with_server=args.case not in NO_SERVER_CASES)
    control = None
    timings = {}
    status = 0
    try:
        control_holder = {}
        run_case = CASES[args.case]

        class LazyControl:
            def __getattr__(self, name):
                if "control" not in control_holder:
                    control_holder["control"] = Control()
                return getattr(control_holder["control"], name)

        control = LazyControl()
        run_case(run, control, timings)
        print(f"{args.case}: passed {json.dumps(timings)}")
    except Exception:
        traceback.print_exc()
        status = 1
        for name in ("launcher.out", "launcher.err"):
            path = os.path.join(run.dir, name)
            if os.path.exists(path):
                print(f"---- {name}\n" + open(path, errors="replace").read()[-4000:])
    finally:
        if "control" in control_holder:
            control_holder["control"].close()
        run.close()
        xvfb.close()
        shared.close()
    if args.timings and timings:
        with open(args.timings, "a") as f:
            f.write(json.dumps({"case": args.case, **timings}) + "\n")
    sys.exit(status)


if __name__ == "__main__":
    main()
