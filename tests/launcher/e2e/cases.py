"""End-to-end runs of the real launcher in a staged install folder, on the desktop that
tests/gtk/xvfb_session.py brought up (Xvfb, trayer, a session bus).

usage: cases.py CASE --exe PATH --extension PATH --artifacts DIR

Each case starts the launcher with real Node.js fixtures, drives it as a user would (tray
clicks with the mouse, a real WM_DELETE_WINDOW close request), reads the window through the
accessibility tree and screenshots, and ends every process it started, also when it fails.
Screenshots and the launcher's output stay in DIR/CASE.
"""

import argparse
import functools
import json
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback

import desk
import slow_display
import sni
import xwin

FIXTURE_TEXT = "Fixture server page"
FIXTURE_ORANGE = (0xFF, 0x88, 0x00)
SERVER_MISSING = "The app's bundled server is missing. Checked: "
NOT_RESPONDING = "The app's local server started but didn't respond within 30 seconds."

CASES = {}
# Seconds a sanitized launcher's exit may take beyond the limits below: its leak check scans the
# whole heap. Set by --sanitized; 0 for the build that ships.
EXIT_SLACK_S = 0.0
# Quit ends the launcher at once (the times are in the results); this bound is far above what
# that takes on a busy machine, so that only a launcher that hangs after Quit fails.
QUIT_HANG_S = 6.0


def case(fn):
    CASES[fn.__name__] = fn
    return fn


class Skip(Exception):
    """The case cannot run here; main() ends with SKIP_CODE."""


# The exit code of a case that could not run here (the tests' SKIP_RETURN_CODE).
SKIP_CODE = 77


def check(condition, message):
    if not condition:
        raise desk.Failure(message)


def wait_fixture_page(run, timeout=60):
    wid = run.wait_window_visible(timeout)
    run.wait_page_text(FIXTURE_TEXT, timeout)
    desk.wait_for("the page's image request",
                  lambda: "request GET /after-parse.svg" in requests_seen(run), timeout)
    wait_painted(wid, FIXTURE_ORANGE, "the fixture's page")
    return wid


ERROR_PAGE_BACKGROUND = (0x0F, 0x17, 0x2A)


def wait_painted(wid, rgb, what):
    desk.wait_for(f"{what} to be painted",
                  lambda: xwin.grab_pixels(wid).fraction_near(rgb) > 0.5, 20, 0.1)


def requests_seen(run):
    return [line for line in run.fixture_report() if line.startswith("request ")]


def expect_server_gone(servers, after):
    desk.wait_for("the server to be gone", lambda: not any(desk.pid_alive(p) for p in servers), 5)
    # A killed node shows as a zombie while its other threads, which share its sockets, are
    # still ending: the port closes a moment later.
    desk.wait_for(f"port 3000 to stop accepting connections after {after}",
                  lambda: not desk.port_accepts(), 5)


def quit_and_expect_clean_end(run):
    servers = run.server_pids()
    clicked = run.tray_menu_choose("Quit")
    code = run.wait_exit(10)
    took = time.monotonic() - clicked
    check(code == 0, f"exit code {code} after Quit, not 0")
    check(took < QUIT_HANG_S + EXIT_SLACK_S, f"the launcher took {took:.2f} s to end after Quit")
    expect_server_gone(servers, "Quit")
    desk.wait_for("no process of the test left",
                  lambda: not run.live_tagged(), 10)
    return took


@case
def normal_start(run, results):
    run.start()
    wid = wait_fixture_page(run)
    shown = time.monotonic() - run.started_at
    run.screenshot("fixture-page")
    check(xwin.title(wid) == desk.TITLE, f"title {xwin.title(wid)!r}")
    check("request GET /" in requests_seen(run), f"fixture requests: {requests_seen(run)}")
    icons = run.tray_icons()
    check(len(icons) == 1, f"{len(icons)} tray icons of the launcher, not 1")
    # The two log files hold what the fixture wrote on each stream.
    log_dir = run.log_dir()
    check(log_dir is not None, "no log files were written")
    with open(os.path.join(log_dir, "server-stdout.log"), encoding="utf-8") as f:
        out = f.read()
    with open(os.path.join(log_dir, "server-stderr.log"), encoding="utf-8") as f:
        err = f.read()
    check("fixture stdout: PORT=3000 HOSTNAME=127.0.0.1 NODE_ENV=production" in out,
          f"stdout log: {out!r}")
    check(f"fixture stderr: cwd={os.path.join(os.path.realpath(run.install), 'server')}" in err,
          f"stderr log: {err!r}")
    web = [p for p in run.live_tagged() if p not in run.server_pids()]
    results["page_shown_s"] = round(shown, 3)
    results["server_started_s"] = round(run.fixture_report_time("started"), 3)
    results["server_listening_s"] = round(run.fixture_report_time("listening"), 3)
    results["page_requested_s"] = round(run.fixture_report_time("request GET /"), 3)
    results["pss_launcher_and_web_processes_mib"] = round(desk.tree_pss_kib(web) / 1024, 1)
    results["processes_measured"] = len(web)
    results["quit_s"] = round(quit_and_expect_clean_end(run), 3)
    # Once port 3000 is free again: what the same server needs without the launcher.
    results["fixture_alone_first_accept_s"] = round(fixture_alone_first_accept(), 3)


def fixture_alone_first_accept():
    """Seconds from starting the fixture server alone to its first accepted connection."""
    env = dict(os.environ, PORT="3000", HOSTNAME="127.0.0.1", NODE_ENV="production")
    env.pop("QV_FIXTURE_REPORT", None)
    started = time.monotonic()
    proc = subprocess.Popen([shutil.which("node"), os.path.join(desk.FIXTURES, "page_server.js")],
                            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        desk.wait_for("the fixture alone to accept", desk.port_accepts, 30, interval=0.002)
        return time.monotonic() - started
    finally:
        proc.kill()
        proc.wait()


@case
def hidden_start(run, results):
    run.start("--hidden")
    # The image is fetched once the web view has the page: loaded, yet not shown.
    desk.wait_for("the page to be loaded",
                  lambda: "request GET /after-parse.svg" in requests_seen(run), 60)
    check("request GET /" in requests_seen(run), "the page itself was not requested")
    check(run.visible_main_window() is None, "the window mapped although started --hidden")
    check(run.tray_icons(), "no tray icon to open the window with")
    run.screenshot("hidden")
    run.tray_click(1)
    wait_fixture_page(run, 20)
    run.screenshot("after-left-click")


@case
def no_server_script(run, results):
    run.start()
    wid = run.wait_window_visible()
    run.wait_page_text(SERVER_MISSING)
    wait_painted(wid, ERROR_PAGE_BACKGROUND, "the error page")
    page = "\n".join(run.page_texts())
    install = os.path.realpath(run.install)
    searched = [os.path.join(base, "server", "server.js")
                for base in (install, os.path.join(install, "resources"))]
    for path in searched:
        check(path in page, f"the error page does not name {path}")
    run.screenshot("server-missing")
    check(run.log_files() == [], f"log files were written: {run.log_files()}")
    check(not any("logs" in dirs for _, dirs, _ in os.walk(run.home)),
          "a log folder was created")
    # "Try again" once the script is there brings the server's page.
    run.add_server_script("page_server.js")
    center = desk.wait_for("the Try again button",
                           lambda: desk._showing_center(
                               desk.atspi_read.find(run.proc.pid, "push button", "Try again")),
                           20, 0.1)
    xwin.click(*center)
    wait_fixture_page(run)
    run.screenshot("after-try-again")


@case
def never_listens(run, results):
    run.start()
    # The window is shown with the error page, once the wait has given up.
    wid = run.wait_window_visible(60)
    run.wait_page_text(NOT_RESPONDING, timeout=30)
    took = time.monotonic() - run.started_at
    check(took >= 29.5, f"the NotResponding page came after {took:.1f} s, before 30 s")
    results["not_responding_after_s"] = round(took, 1)
    check(run.server_pids(), "the server that never answered was not left running")
    wait_painted(wid, ERROR_PAGE_BACKGROUND, "the error page")
    run.screenshot("not-responding")


STOPPED = "The app's local server stopped during start-up (exit code 1)."
EXITS_AT_ONCE_LINE = "Error: Cannot find module '/srv/<gone> & \"missing\".js'"


def click_try_again(run):
    center = desk.wait_for("the Try again button",
                           lambda: desk._showing_center(
                               desk.atspi_read.find(run.proc.pid, "push button", "Try again")),
                           20, 0.1)
    xwin.click(*center)


@case
def exits_at_once(run, results):
    """A server that exits at once: its exit code and its last words on the error page at once,
    not a 'didn't respond' after 30 s; "Try again" starts it again and keeps the first logs."""
    run.start()
    wid = run.wait_window_visible()
    shown = time.monotonic() - run.started_at
    run.wait_page_text(STOPPED, timeout=10)
    took = time.monotonic() - run.started_at
    # The window is shown right after the page is posted. On a loaded machine Node.js alone
    # may take seconds to start, so the 3 s are counted from the server's exit; from the start
    # the page must still come before the 30 s wait would have ended.
    after_exit = shown - run.fixture_report_time("exiting")
    results.update(window_shown_s=round(shown, 3), window_shown_after_exit_s=round(after_exit, 3),
                   stopped_text_read_s=round(took, 3))
    check(after_exit < 3.0 + EXIT_SLACK_S,
          f"the error page came {after_exit:.2f} s after the server's exit, not within 3 s")
    check(took < 25.0 + EXIT_SLACK_S, f"the error page came after {took:.2f} s")
    page = "\n".join(run.page_texts())
    check(EXITS_AT_ONCE_LINE in page, f"the server's stderr line is not on the page: {page!r}")
    check(NOT_RESPONDING not in page, "the page says the server did not respond")
    wait_painted(wid, ERROR_PAGE_BACKGROUND, "the error page")
    run.screenshot("stopped")
    log_dir = run.log_dir()
    previous = os.path.join(log_dir, "server-stderr.previous.log")
    check(not os.path.exists(previous), "a previous log exists before a second start")
    click_try_again(run)
    desk.wait_for("the first start's log to be kept", lambda: os.path.exists(previous), 20)
    with open(previous, encoding="utf-8") as f:
        check(EXITS_AT_ONCE_LINE in f.read(), "the kept log lacks the first start's line")
    run.wait_page_text(STOPPED, timeout=10)
    with open(os.path.join(log_dir, "server-stderr.log"), encoding="utf-8") as f:
        check(EXITS_AT_ONCE_LINE in f.read(), "the second start's log lacks its line")
    run.screenshot("stopped-again")


@case
def mute_server(run, results):
    """A server that accepts connections and never answers: the port is ready at once, the page
    never comes. The first load gets the readiness wait's 30 s, then the error page; "Try again"
    starts the server again."""
    run.start()
    wid = run.wait_window_visible(60)
    desk.wait_for("the web view's connection", lambda: "accepted" in run.fixture_report(), 60)
    run.wait_page_text(NOT_RESPONDING, timeout=60)
    listening = run.fixture_report_time("listening")
    took = time.monotonic() - run.started_at - listening
    results["not_responding_after_listening_s"] = round(took, 1)
    check(took >= 29.5, f"the page came {took:.1f} s after the server listened, before 30 s")
    check(took < 40 + EXIT_SLACK_S, f"the page came {took:.1f} s after the server listened")
    page = "\n".join(run.page_texts())
    check(START_PAGE_TEXT not in page, f"the start page's text is still shown: {page!r}")
    wait_painted(wid, ERROR_PAGE_BACKGROUND, "the error page")
    run.screenshot("not-responding")
    servers = run.server_pids()
    check(len(servers) == 1, f"{len(servers)} servers, not the one that never answered")
    check(run.fixture_report().count("started") == 1, "the server was started again by itself")
    click_try_again(run)
    desk.wait_for("the server to be started again",
                  lambda: run.fixture_report().count("listening") == 2, 30)
    check(not any(desk.pid_alive(p) for p in servers), "the mute server was left running")
    run.wait_page_text(START_PAGE_TEXT, timeout=20)
    run.screenshot("after-try-again")
    quit_and_expect_clean_end(run)


STOPPED_MID_SESSION = "The app's local server stopped (exit code 1)."
MISSING_MODULE = "Error: Cannot find module 'better-sqlite3'"


@case
def server_ends_mid_session(run, results):
    """A server that ends 3 s after its page has loaded, with a stack trace on its standard
    error: the next reload shows the stopped server's page, with the line that says what failed
    first and the last lines as lines, instead of the engine's bare connection error. The
    launcher does not start the server by itself; "Try again" does, and the page comes back."""
    run.start()
    wid = wait_fixture_page(run)
    desk.wait_for("the server to end", lambda: "exiting" in run.fixture_report(), 20)
    servers = run.server_pids()
    desk.wait_for("the server to be gone", lambda: not any(desk.pid_alive(p) for p in servers), 10)
    ended = time.monotonic()
    xwin.key("F5")
    wait_painted(wid, ERROR_PAGE_BACKGROUND, "the error page")
    results["stopped_page_after_reload_s"] = round(time.monotonic() - ended, 3)
    run.wait_page_text(STOPPED_MID_SESSION, timeout=20)
    texts = run.page_texts()
    page = "\n".join(texts)
    check("Could not connect" not in page, f"the engine's error is shown: {page!r}")
    # The block of lines: the line that says what failed first, then the last 12 lines, each a
    # line of its own.
    block = [t for t in texts if t.startswith(MISSING_MODULE)]
    check(block, f"no block starts with the line that says what failed: {texts!r}")
    lines = block[0].split("\n")
    check(len(lines) == 14, f"{len(lines)} lines in the block, not 1 + the gap + 12: {lines!r}")
    check(lines[1] == "\u2026", f"no mark of the lines left out: {lines[1]!r}")
    check(lines[-1].startswith("Node.js v"), f"the last line is {lines[-1]!r}")
    check(lines[2].lstrip().startswith("at "), f"the tail begins with {lines[2]!r}")
    run.screenshot("stopped-mid-session")
    time.sleep(2)
    check(run.fixture_report().count("listening") == 1, "the server was started again by itself")
    click_try_again(run)
    wait_fixture_page(run, 60)
    check("started again" in run.fixture_report(), "the page did not come from a new server")
    run.screenshot("after-try-again")
    quit_and_expect_clean_end(run)


def drop_to_nobody():
    """The command prefix that runs a program as user nobody, without groups or capabilities."""
    return ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--inh-caps=-all"]


def held_by_another_user(run, wrapper):
    """Port 3000 held by another user's program, which the clean-up leaves alone: the error page
    names it, and the window never shows that program's page."""
    if subprocess.run([*drop_to_nobody(), "true"], stdin=subprocess.DEVNULL,
                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode != 0:
        raise Skip("starting a process of user nobody needs root outside a user namespace")
    fixture_dir = tempfile.mkdtemp(prefix="qv-e2e-other-")
    os.chmod(fixture_dir, 0o755)
    script = os.path.join(fixture_dir, "other_program_page.js")
    shutil.copy2(os.path.join(desk.FIXTURES, "other_program_page.js"), script)
    os.chmod(script, 0o644)
    other = subprocess.Popen([*drop_to_nobody(), shutil.which("node"), script],
                             stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        line = other.stdout.readline().decode()
        check(line.startswith("listening"), f"the other user's server did not listen: {line!r}")
        run.start(wrapper=wrapper)
        wid = run.wait_window_visible(60)
        run.wait_page_text("Port 3000 is used by another program", timeout=30)
        page = "\n".join(run.page_texts())
        check("user nobody" in page, f"the error page does not name the other program: {page!r}")
        wait_painted(wid, ERROR_PAGE_BACKGROUND, "the error page")
        run.screenshot("port-held")
        check(other.poll() is None, "the other user's program was ended")
        # Nothing navigates afterwards either.
        time.sleep(2)
        check(not any("Another program's page" in t for t in run.page_texts()),
              "the other program's page was shown")
    finally:
        other.kill()
        other.wait()
        shutil.rmtree(fixture_dir, ignore_errors=True)


@case
def port_held_by_another_user(run, results):
    # The launcher without privileges over other users' processes: a user namespace of its own,
    # where it cannot read or signal processes of users outside it.
    held_by_another_user(run, ["unshare", "--map-root-user", "--"])


@case
def port_held_by_another_user_as_root(run, results):
    # The launcher with the rights to end anyone's program: it still ends only its user's own.
    if os.geteuid() != 0:
        raise Skip("the case runs the launcher as root")
    held_by_another_user(run, [])


@case
def leftover_listener(run, results):
    pid_file = os.path.join(run.root, "leftover.pid")
    leftover = run.start_helper([shutil.which("node"),
                                 os.path.join(desk.FIXTURES, "leftover_listener.js"), pid_file])
    desk.wait_for("the leftover listener", lambda: os.path.exists(pid_file) and desk.port_accepts(),
                  20)
    run.start()
    wait_fixture_page(run)
    desk.wait_for("the leftover listener to be ended", lambda: leftover.poll() is not None, 10)
    check(leftover.returncode != 0, f"the leftover listener exited by itself ({leftover.returncode})")
    check("request GET /" in requests_seen(run), "the new server did not serve the page")


@case
def close_hides(run, results):
    run.start()
    wid = wait_fixture_page(run)
    before = len(requests_seen(run))
    servers = run.server_pids()
    run.close_window(wid)
    desk.wait_for("the window to unmap", lambda: not xwin.is_viewable(wid), 10)
    check(run.proc.poll() is None, "the launcher ended on close")
    check(servers and all(desk.pid_alive(p) for p in servers), "the server ended on close")
    check(desk.port_accepts(), "port 3000 stopped accepting on close")
    run.screenshot("closed")
    run.tray_menu_choose("Open Quorvantelios")
    again = wait_fixture_page(run, 20)
    check(again == wid, "a different window came back")
    check(len(requests_seen(run)) == before,
          f"the page was loaded again instead of kept: {requests_seen(run)}")
    run.screenshot("opened-again")


@case
def quit_ends_everything(run, results):
    run.start()
    wait_fixture_page(run)
    results["quit_s"] = round(quit_and_expect_clean_end(run), 3)


# ---- the tray on desktops of each kind ------------------------------------------------------

@case
def sni_tray(run, results):
    """A desktop with a StatusNotifierWatcher (trayer is there too): the launcher's icon is a
    StatusNotifierItem, not also an XEmbed icon; a panel reads it and its menu, Activate shows
    the window that a close hid, and the menu's "Quit" ends the launcher and its server."""
    watcher = sni.Watcher(run)
    run.start()
    service = watcher.wait_registered()
    results["registered_after_start_s"] = round(time.monotonic() - run.started_at, 3)
    props = sni.item_properties(service)
    results["item"] = service
    check(props["Title"].startswith("Quorvantelios \u2014 GST Billing"), f"Title {props['Title']!r}")
    check(props["Id"] == "com.quorvantelios.desktop", f"Id {props['Id']!r}")
    check(props["Category"] == "ApplicationStatus", f"Category {props['Category']!r}")
    check(props["Status"] == "Active", f"Status {props['Status']!r}")
    check(props["ItemIsMenu"] is False, "the menu would open on a left click")
    pixmaps = props["IconPixmap"]
    sizes = sorted({w for w, h, data in pixmaps if w == h})
    results["icon_pixmap_sizes"] = sizes
    # The context's icon (32 px) and the smaller sizes that panels draw.
    check({16, 22, 24, 32} <= set(sizes), f"IconPixmap sizes {sizes}")
    for w, h, data in pixmaps:
        check(len(data) == w * h * 4, f"a {w}x{h} pixmap of {len(data)} bytes")
        check(any(data[i] for i in range(0, len(data), 4)), f"the {w}x{h} pixmap is transparent")
    labels = sni.menu_items(service, props["Menu"])
    check([label for _, label in labels] == ["Open Quorvantelios", "Quit"], f"menu {labels}")
    check(run.tray_icons() == [], "an XEmbed icon stands in the tray beside the item")

    wid = wait_fixture_page(run)
    run.close_window(wid)
    desk.wait_for("the window to unmap", lambda: not xwin.is_viewable(wid), 10)
    check(run.proc.poll() is None, "the launcher ended on close although its item is shown")
    sni.item_call(service, "Activate", 10, 10)
    again = run.wait_window_visible(20)
    check(again == wid, "a different window came back")
    run.screenshot("after-activate")

    servers = run.server_pids()
    quit_id = dict((label, item) for item, label in labels)["Quit"]
    sni.menu_click(service, props["Menu"], quit_id)
    code = run.wait_exit(10)
    check(code == 0, f"exit code {code} after the menu's Quit, not 0")
    expect_server_gone(servers, "Quit")
    watcher.wait_unregistered(service)


@case
def sni_follows_watcher(run, results):
    """The icon changes form when the desktop's watcher comes and goes, and becomes an item only
    once the watcher has a panel."""
    run.start()
    wait_fixture_page(run)
    desk.wait_for("the XEmbed icon", run.tray_icons, 20)
    watcher = sni.Watcher(run, no_host=True)
    desk.wait_for("the launcher to ask the new watcher for a panel",
                  lambda: "asked for a host: no" in watcher.seen(), 20)
    check(not any(line.startswith("registered") for line in watcher.seen()),
          "the icon registered with a watcher that has no panel")
    check(run.tray_icons(), "the XEmbed icon went although no panel would show the item")
    sni.register_host()
    watcher.wait_registered()
    check("host registered" in watcher.seen(), f"watcher: {watcher.seen()}")
    desk.wait_for("the XEmbed icon to go", lambda: not run.tray_icons(), 10)
    watcher.stop()
    desk.wait_for("the XEmbed icon to come back", run.tray_icons, 20)
    quit_and_expect_clean_end(run)


def close_without_tray_quits(run, results, watcher_without_panel):
    """Neither a tray host nor a panel to show an icon: a close ends the launcher (exit 0, the
    server gone) instead of hiding the window where nothing could bring it back."""
    if watcher_without_panel:
        watcher = sni.Watcher(run, no_host=True)
    run.start()
    wid = wait_fixture_page(run)
    if watcher_without_panel:
        # No panel would show an item: the icon stays in its XEmbed form, which no host shows.
        check(not [line for line in watcher.seen() if line.startswith("registered")],
              f"the icon registered with a watcher that has no panel: {watcher.seen()}")
    servers = run.server_pids()
    closed = time.monotonic()
    run.close_window(wid)
    code = run.wait_exit(10)
    results["exit_after_close_s"] = round(time.monotonic() - closed, 3)
    check(code == 0, f"exit code {code} after the close, not 0")
    expect_server_gone(servers, "the close")


CASES["no_tray_close_quits"] = functools.partial(close_without_tray_quits,
                                                 watcher_without_panel=False)
CASES["no_panel_close_quits"] = functools.partial(close_without_tray_quits,
                                                  watcher_without_panel=True)


def second_start_hands_over(run, args, name):
    """Another start in the same session: it ends with 0 and leaves the first launcher and its
    server as they were."""
    servers = sorted(run.server_pids())
    launchers = run.launcher_pids()
    requests = len(requests_seen(run))
    started = time.monotonic()
    code, err = run.start_again(*args, name=name)
    run.hand_over_s = round(time.monotonic() - started, 3)
    check(code == 0, f"the {name} start ended with {code}, not 0: {err!r}")
    check(run.proc.poll() is None, f"the first launcher ended after the {name} start")
    check(run.launcher_pids() == launchers,
          f"launchers {run.launcher_pids()} after the {name} start, before {launchers}")
    check(sorted(run.server_pids()) == servers,
          f"servers {run.server_pids()} after the {name} start, before {servers}")
    check(all(desk.pid_alive(p) for p in servers), "the first launcher's server was ended")
    check(desk.port_accepts(), "port 3000 stopped accepting")
    check(len(run.tray_icons()) == 1, f"{len(run.tray_icons())} tray icons, not 1")
    return requests


@case
def second_start(run, results):
    run.start()
    wid = wait_fixture_page(run)
    run.close_window(wid)
    desk.wait_for("the window to unmap", lambda: not xwin.is_viewable(wid), 10)

    # With --hidden the hand-over leaves the hidden window hidden.
    second_start_hands_over(run, ["--hidden"], "hidden-second")
    results["hidden_second_start_s"] = run.hand_over_s
    time.sleep(1.0)  # what a wrongly posted show would need to map the window
    check(not xwin.is_viewable(wid), "a second start with --hidden showed the window")

    # Without it, the first launcher shows its own window again: the same page, not reloaded.
    requests = second_start_hands_over(run, [], "second")
    results["second_start_s"] = run.hand_over_s
    again = wait_fixture_page(run, 20)
    check(again == wid, "a different window came up")
    check(len(requests_seen(run)) == requests,
          f"the page was loaded again instead of shown: {requests_seen(run)}")
    run.screenshot("shown-by-second-start")
    results["quit_s"] = round(quit_and_expect_clean_end(run), 3)

    # Once the first has ended, a start is the first again and starts its own server.
    run.start()
    wait_fixture_page(run)


@case
def second_start_of_hidden(run, results):
    run.start("--hidden")
    desk.wait_for("the page to be loaded",
                  lambda: "request GET /after-parse.svg" in requests_seen(run), 60)
    check(run.visible_main_window() is None, "the window mapped although started --hidden")
    second_start_hands_over(run, [], "second")
    wait_fixture_page(run, 20)
    run.screenshot("shown-by-second-start")


@case
def two_starts_at_once(run, results):
    """Two starts at the same moment: one ends with 0, the other runs alone with one server and
    shows its window (which of the two wins is the system's choice)."""
    first = run.start()
    other = subprocess.Popen([run.exe], cwd=run.root, env=run.env(), stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL,
                             stderr=open(os.path.join(run.artifacts, "other-stderr.txt"), "wb"),
                             start_new_session=True)
    run.helpers.append(other)
    ended = desk.wait_for("one of the two starts to end",
                          lambda: [p for p in (first, other) if p.poll() is not None], 30)
    check(len(ended) == 1, "both starts ended")
    check(ended[0].returncode == 0, f"the start that handed over ended with {ended[0].returncode}")
    run.proc = other if ended[0] is first else first
    wait_fixture_page(run)
    check(len(run.launcher_pids()) == 1, f"launchers {run.launcher_pids()}")
    servers = [p for p in run.server_pids()
               if os.path.basename(os.readlink(f"/proc/{p}/cwd")) == "server"]
    check(len(servers) == 1, f"servers {servers}")
    check(len(run.tray_icons()) == 1, f"{len(run.tray_icons())} tray icons, not 1")
    results["quit_s"] = round(quit_and_expect_clean_end(run), 3)


@case
def stays_up(run, results):
    """Left running for 60 s with the server's page shown, the launcher stays up; a sanitized
    build reports nothing."""
    run.start()
    wait_fixture_page(run)
    shown = time.monotonic()
    while time.monotonic() - shown < 60:
        check(run.proc.poll() is None,
              f"the launcher ended after {time.monotonic() - run.started_at:.1f} s "
              f"with code {run.proc.returncode}")
        time.sleep(1)
    check("runtime error" not in run.stderr_text(), "the sanitizer reported an error")
    results["up_s"] = round(time.monotonic() - run.started_at, 1)
    results["quit_s"] = round(quit_and_expect_clean_end(run), 3)


# The window's page drawn at device scale 1 and then 2 (GDK_SCALE, as on a HiDPI screen): the
# same layout with twice the pixels each way, drawn at that resolution and not enlarged.
WINDOW_SIZE = (1280, 800)
DARK = 60  # every channel at most this: the fixture's black text


def text_drawing(pixels):
    """Bounding box (x0, y0, x1, y1) of the page's dark text in the window's top-left part, and
    the share of in-between pixels (neither the background nor the text: the glyphs' smoothed
    edges) per text pixel inside it."""
    x0 = y0 = 1 << 30
    x1 = y1 = -1
    region_w, region_h = pixels.width * 3 // 5, pixels.height * 2 // 5
    for y in range(region_h):
        for x in range(region_w):
            if max(pixels.at(x, y)) <= DARK:
                x0, y0, x1, y1 = min(x0, x), min(y0, y), max(x1, x), max(y1, y)
    check(x1 >= 0, "no text drawn in the page")
    dark = between = 0
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            p = pixels.at(x, y)
            if max(p) <= DARK:
                dark += 1
            elif not all(abs(p[c] - FIXTURE_ORANGE[c]) <= 24 for c in range(3)):
                between += 1
    return (x0, y0, x1, y1), between / dark


def drawn_at(run, scale, results):
    wid = wait_fixture_page(run)
    run.screenshot(f"scale-{scale}", wid)
    _, _, w, h = xwin.geometry(wid)
    check((w, h) == (WINDOW_SIZE[0] * scale, WINDOW_SIZE[1] * scale),
          f"at scale {scale} the window has {w} x {h} pixels")
    pixels = xwin.grab_pixels(wid)
    check(pixels.fraction_near(FIXTURE_ORANGE) > 0.8,
          f"at scale {scale} the page's colour fills too little of the window")
    box, edges = text_drawing(pixels)
    results[f"scale_{scale}"] = {"text_box": box, "edge_pixels_per_text_pixel": round(edges, 3)}
    return box, edges


@case
def renders_at_scales(run, results):
    run.start()
    box_1, edges_1 = drawn_at(run, 1, results)
    quit_and_expect_clean_end(run)
    hidpi = staged_run("renders_at_scales-2", extra_env={"GDK_SCALE": "2"})
    try:
        hidpi.start()
        box_2, edges_2 = drawn_at(hidpi, 2, results)
    finally:
        hidpi.cleanup()
    for axis, (a0, a1), (b0, b1) in (("wide", (box_1[0], box_1[2]), (box_2[0], box_2[2])),
                                      ("high", (box_1[1], box_1[3]), (box_2[1], box_2[3]))):
        ratio = (b1 - b0 + 1) / (a1 - a0 + 1)
        check(1.9 <= ratio <= 2.1, f"the text at scale 2 is {ratio:.2f} times as {axis}, not 2")
    # Enlarged from scale 1, the smoothed edges would widen with the glyphs; drawn at scale 2
    # they stay about one pixel wide, so they are a smaller share of the text.
    check(edges_2 < 0.8 * edges_1,
          f"the text at scale 2 looks enlarged: {edges_2:.3f} edge pixels per text pixel, "
          f"{edges_1:.3f} at scale 1")


# A page much taller than the window (fixtures/long_page.js), scrolled with the keyboard: what
# the window shows is redrawn for the new position, the fixed header stays on top.
HEADER_BLUE, EVEN_RED, ODD_GREEN, LAST_YELLOW = (0, 0, 0xFF), (0xFF, 0, 0), (0, 0xFF, 0), (0xFF, 0xFF, 0)
HEADER_HEIGHT, ROW_HEIGHT = 60, 40


def colour_runs(pixels):
    """The colours down the window's column at three quarters of its width (clear of the rows'
    text), as [colour, length] runs; a colour no stripe has ends the list."""
    x = pixels.width * 3 // 4
    runs = []
    for y in range(pixels.height):
        p = pixels.at(x, y)
        name = next((c for c in (HEADER_BLUE, EVEN_RED, ODD_GREEN, LAST_YELLOW)
                     if all(abs(p[i] - c[i]) <= 8 for i in range(3))), None)
        if name is None:
            break
        if runs and runs[-1][0] == name:
            runs[-1][1] += 1
        else:
            runs.append([name, 1])
    return runs


def check_stripes(wid, last_colour, what):
    """The header on top, then whole rows alternating red and green, ending with `last_colour`
    at the window's bottom edge (partly hidden rows only at the ends)."""
    pixels = xwin.grab_pixels(wid)
    runs = colour_runs(pixels)
    covered = sum(length for _, length in runs)
    check(covered == pixels.height, f"{what}: a colour no row has at y={covered}: {runs[:12]}")
    check(runs[0] == [HEADER_BLUE, HEADER_HEIGHT], f"{what}: the header is not on top: {runs[:3]}")
    rows = runs[1:]
    check(rows[-1][0] == last_colour, f"{what}: the bottom row has the wrong colour: {rows[-3:]}")
    for (colour, length), (after, _) in zip(rows, rows[1:]):
        check(colour != after, f"{what}: two rows of one colour meet: {rows}")
    for colour, length in rows[1:-1]:
        check(length == ROW_HEIGHT, f"{what}: a row {length} pixels high, not {ROW_HEIGHT}: {rows}")
    check(all(0 < length <= ROW_HEIGHT for _, length in (rows[0], rows[-1])),
          f"{what}: rows at the ends too high: {rows}")


def stripes_shown(wid):
    """The runs when the window shows the page's stripes, else None."""
    try:
        runs = colour_runs(xwin.grab_pixels(wid))
        check_stripes(wid, runs[-1][0], "")
        return runs
    except (desk.Failure, IndexError):
        return None


@case
def scrolls_and_redraws(run, results):
    run.start()
    wid = run.wait_window_visible(60)
    top = desk.wait_for("the long page", lambda: stripes_shown(wid), 60, 0.2)
    check(top[1] == [EVEN_RED, ROW_HEIGHT], f"the page does not start with row 0: {top[:3]}")
    run.screenshot("top", wid)
    # End: the last row at the bottom; Home: exactly the first view again. Each time whole rows
    # under the header, nothing left of the view before.
    for way, expected in (("End", None), ("Home", top)):
        before = colour_runs(xwin.grab_pixels(wid))
        xwin.key(way)
        desk.wait_for(f"the page to move on {way}",
                      lambda: (lambda r: r and r != before)(stripes_shown(wid)), 30, 0.1)
        runs = desk.wait_for(f"the page to settle after {way}", lambda: settled(wid), 20, 0.1)
        run.screenshot(f"after-{way}", wid)
        check_stripes(wid, runs[-1][0], f"after {way}")
        if way == "End":
            check(runs[-1][0] == LAST_YELLOW, f"End does not show the last row: {runs[-3:]}")
        if expected is not None:
            check(runs == expected, f"after {way} the view is not the first one: {runs[:4]}")


def settled(wid):
    """The runs once two grabs 0.3 s apart show the same (smooth scrolling has ended)."""
    first = stripes_shown(wid)
    time.sleep(0.3)
    return first if first and stripes_shown(wid) == first else None


START_PAGE_TEXT = "Starting application server..."
START_PAGE_BACKGROUND = (0x0F, 0x17, 0x2A)
ENGINE_REDIRECT_REFUSAL = "Redirection to URL with a scheme that is not HTTP(S)"
# The window as the application's settings make it: 1280 x 800, centred on the 1920 x 1080 screen.
MAIN_GEOMETRY = (320, 140, 1280, 800)

# How a hostile server page (fixtures/hostile_pages.js) navigates to the own origin, and what the
# window then shows.
LEAVING_WAYS = {
    "assign": START_PAGE_TEXT,
    "replace": START_PAGE_TEXT,
    "form": START_PAGE_TEXT,
    "meta": START_PAGE_TEXT,
    "link": START_PAGE_TEXT,
    "http-302": ENGINE_REDIRECT_REFUSAL,
}


def attempts_seen(run):
    prefix = "request POST /attempt?from="
    return {line[len(prefix):] for line in run.fixture_report() if line.startswith(prefix)}


def leaving(way, run, results):
    """The page calls plugin:autostart|enable, set_size and set_position from its pagehide and
    unload handlers, a timer and a child frame while it leaves for the own origin: none of them
    takes effect."""
    run.start()
    wid = run.wait_window_visible()
    desk.wait_for("the page to start leaving", lambda: "leaving" in attempts_seen(run), 60)
    run.wait_page_text(LEAVING_WAYS[way], 30)
    if LEAVING_WAYS[way] == START_PAGE_TEXT:
        wait_painted(wid, START_PAGE_BACKGROUND, "the start page")
    desk.wait_for("the calls from the page's pagehide handler and its timer",
                  lambda: {"pagehide", "timer"} <= attempts_seen(run), 10)
    # What reached the launcher before the next document showed has been handled by now; a
    # second more lets any call still under way arrive.
    time.sleep(1)
    run.screenshot("landed")
    results["calls_made_from"] = sorted(attempts_seen(run))
    check(not os.path.exists(run.autostart_entry()),
          f"the page's plugin:autostart|enable took effect: {run.autostart_entry()} exists")
    check(xwin.geometry(wid) == MAIN_GEOMETRY,
          f"the page moved or resized the window: {xwin.geometry(wid)}, not {MAIN_GEOMETRY}")
    quit_and_expect_clean_end(run)


for _way in LEAVING_WAYS:
    CASES[f"leave_{_way.replace('-', '_')}"] = functools.partial(leaving, _way)

def print_dialogs(run):
    return [w for w in xwin.windows_of_pid(run.proc.pid, only_visible=True)
            if xwin.title(w) == "Print" and xwin.is_viewable(w)]


def print_only_after_a_click(run, wid):
    """print() without a user's click returns at once without a dialog; after a click the print
    dialog opens, once, while the loop goes on."""
    desk.wait_for("100 prints of the page", lambda: "print-100" in attempts_seen(run), 30)
    check(not print_dialogs(run), "a print dialog opened without a user's click")
    x, y, w, h = xwin.geometry(wid)
    xwin.click(x + w // 2, y + h // 2)
    desk.wait_for("the print dialog after the click", lambda: print_dialogs(run), 20)
    time.sleep(1)  # the loop goes on meanwhile
    check(len(print_dialogs(run)) == 1, f"{len(print_dialogs(run))} print dialogs, not 1")


def alerts_keep_coming(run, wid):
    time.sleep(1)  # the page keeps opening dialogs meanwhile


# Pages that open dialogs without end (fixtures/hostile_pages.js): tray "Quit" still ends the
# launcher quickly. Each: the beacon its first dialog sends, and what the test does then.
TRAPS = {
    "print_loop": ("print", print_only_after_a_click),
    "alert_storm": ("alert", alerts_keep_coming),
}


def trapped(mode, run, results):
    run.start()
    wid = run.wait_window_visible()
    beacon, then = TRAPS[mode]
    desk.wait_for("the page's dialogs", lambda: beacon in attempts_seen(run), 60)
    then(run, wid)
    run.screenshot("dialogs")
    servers = run.server_pids()
    clicked = run.tray_menu_choose("Quit")
    code = run.wait_exit(10)
    took = time.monotonic() - clicked
    results["quit_s"] = round(took, 3)
    check(code == 0, f"exit code {code} after Quit, not 0")
    check(took < QUIT_HANG_S + EXIT_SLACK_S, f"the launcher took {took:.2f} s to end after Quit")
    desk.wait_for("the server to be gone", lambda: not any(desk.pid_alive(p) for p in servers), 5)


for _mode in TRAPS:
    CASES[_mode] = functools.partial(trapped, _mode)


# ---- the launcher's own ends: the server is asked to end, gets its grace time, and never
# outlives the launcher ------------------------------------------------------------------------

END_SIGNALS = {"term": signal.SIGTERM, "int": signal.SIGINT, "hup": signal.SIGHUP,
               "kill": signal.SIGKILL}
# From the launcher's end to the server's: its grace time of 5 s, and a second to spare.
SERVER_GONE_LIMIT_S = 6.0


def server_serving(run, timeout=60):
    desk.wait_for("the server's page to be requested",
                  lambda: "request GET /" in requests_seen(run), timeout)
    servers = run.server_pids()
    check(len(servers) == 1, f"{len(servers)} server processes, not 1")
    return servers


def server_gone_within_grace(run, servers, since):
    desk.wait_for("the server to be gone", lambda: not any(desk.pid_alive(p) for p in servers),
                  SERVER_GONE_LIMIT_S + EXIT_SLACK_S)
    took = time.monotonic() - since
    check(not desk.port_accepts(), "port 3000 still accepts connections")
    return took


def signals_seen(run):
    return [line for line in run.fixture_report() if line.startswith("signal ")]


def saved_text(run):
    try:
        with open(run.report + ".saved", encoding="utf-8") as f:
            return f.read()
    except OSError:
        return None


def expect_asked_and_saved(run):
    check(signals_seen(run) == ["signal SIGTERM"], f"the server got {signals_seen(run)}")
    check(saved_text(run) == "saved on SIGTERM\n", f"the server saved {saved_text(run)!r}")


def ended_by_signal(name, run, results):
    run.start()
    servers = server_serving(run)
    sent = time.monotonic()
    os.kill(run.proc.pid, END_SIGNALS[name])
    code = run.wait_exit(10)
    results["server_gone_s"] = round(server_gone_within_grace(run, servers, sent), 3)
    if name == "kill":
        # Killed outright, the launcher can ask nothing: the system ends the server with it.
        check(code == -signal.SIGKILL, f"exit code {code}")
        check(signals_seen(run) == [], f"the server got {signals_seen(run)}")
    else:
        check(code == 0, f"exit code {code} after SIG{name.upper()}, not 0")
        expect_asked_and_saved(run)


for _name in END_SIGNALS:
    CASES[f"ends_on_sig{_name}"] = functools.partial(ended_by_signal, _name)


@case
def ends_on_early_sigterm(run, results):
    """SIGTERM while the launcher is still opening its display, before the backend's handler for
    it stands (the display holds the launcher there): the launcher still ends through Quit
    (exit code 0) once it can, and no server of its stays behind."""
    slow = slow_display.SlowDisplay(os.environ["DISPLAY"])
    try:
        run.extra_env["DISPLAY"] = slow.display
        run.start()
        check(slow.connected.wait(30), "the launcher never opened its display")
        os.kill(run.proc.pid, signal.SIGTERM)
        sent = time.monotonic()
        time.sleep(0.5)
        check(run.proc.poll() is None, f"the launcher ended at once, with {run.proc.poll()}")
        slow.release()
        code = run.wait_exit(15)
        results["ended_s"] = round(time.monotonic() - sent, 3)
        check(code == 0, f"exit code {code} after an early SIGTERM, not 0")
        desk.wait_for("no server left", lambda: not run.server_pids(),
                      SERVER_GONE_LIMIT_S + EXIT_SLACK_S)
        check(not desk.port_accepts(), "port 3000 still accepts connections")
    finally:
        slow.close()


@case
def quit_lets_server_save(run, results):
    run.start()
    servers = server_serving(run)
    clicked = run.tray_menu_choose("Quit")
    code = run.wait_exit(10)
    check(code == 0, f"exit code {code} after Quit, not 0")
    results["server_gone_s"] = round(server_gone_within_grace(run, servers, clicked), 3)
    expect_asked_and_saved(run)


@case
def quit_waits_for_stubborn_server(run, results):
    """A server that does not end when asked: the window hides at once, the launcher waits the
    grace time, then the server's end is forced."""
    run.start()
    wid = wait_fixture_page(run)
    servers = run.server_pids()
    clicked = run.tray_menu_choose("Quit")
    desk.wait_for("the window to hide", lambda: not xwin.is_viewable(wid), 2 + EXIT_SLACK_S)
    results["hidden_s"] = round(time.monotonic() - clicked, 3)
    desk.wait_for("the server to be asked", lambda: signals_seen(run), 5)
    check(run.proc.poll() is None, "the launcher ended without giving the server its time")
    code = run.wait_exit(15)
    took = time.monotonic() - clicked
    results["quit_s"] = round(took, 3)
    check(code == 0, f"exit code {code} after Quit, not 0")
    check(took >= 4.5, f"the launcher ended {took:.2f} s after Quit, before the grace time")
    server_gone_within_grace(run, servers, clicked)
    check(signals_seen(run) == ["signal SIGTERM"], f"the server got {signals_seen(run)}")
    check(saved_text(run) is None, "the stubborn server saved")


def start_own_display(run):
    """An X server of this case alone, so that it can be taken away from the launcher."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
                             "-nolisten", "tcp", "-noreset"], pass_fds=(write_end,),
                            stdout=subprocess.DEVNULL,
                            stderr=open(os.path.join(run.artifacts, "xvfb-stderr.txt"), "wb"),
                            start_new_session=True)
    os.close(write_end)
    run.helpers.append(xvfb)
    # The whole line: Xvfb writes the number and its line feed apart, and ends itself when the
    # second write finds the pipe closed.
    reported = b""
    deadline = time.monotonic() + 20
    while not reported.endswith(b"\n"):
        ready, _, _ = select.select([read_end], [], [], max(0.0, deadline - time.monotonic()))
        chunk = os.read(read_end, 64) if ready else b""
        if not chunk:
            break
        reported += chunk
    os.close(read_end)
    number = reported.decode().strip()
    check(number.isdigit(), "the case's own X server did not start")
    display = f":{number}"
    desk.wait_for("the case's own X server to accept clients",
                  lambda: subprocess.run(["xdpyinfo", "-display", display],
                                         stdout=subprocess.DEVNULL,
                                         stderr=subprocess.DEVNULL).returncode == 0, 20, 0.1)
    return xvfb, display


@case
def display_lost(run, results):
    xvfb, display = start_own_display(run)
    run.extra_env["DISPLAY"] = display
    run.start()
    servers = server_serving(run)
    lost = time.monotonic()
    xvfb.kill()
    xvfb.wait()
    code = run.wait_exit(10)
    results["server_gone_s"] = round(server_gone_within_grace(run, servers, lost), 3)
    check(code == 0, f"exit code {code} after the display was lost, not 0")
    expect_asked_and_saved(run)


# ---- fatal failures: the text on standard error, and on a desktop in a dialog too ----------

SINGLE_LAUNCHER_LOCK = "com.quorvantelios.desktop.lock"
UNSAFE_LOCK_TEXT = "cannot make sure that only one launcher runs: "


def plant_unsafe_lock(run):
    """The session's lock is a link that points elsewhere: the launcher refuses it, fatally."""
    os.symlink(os.path.join(run.root, "elsewhere"),
               os.path.join(run.runtime, SINGLE_LAUNCHER_LOCK))


def fatal_dialogs(run):
    return [w for w in xwin.windows_of_pid(run.proc.pid, only_visible=True)
            if xwin.title(w) == "Quorvantelios" and xwin.is_viewable(w)]


@case
def fatal_notice_shown(run, results):
    """With a display, a fatal failure waits in an error dialog with the text of standard error;
    closed, the launcher ends with 101."""
    plant_unsafe_lock(run)
    run.start()
    desk.wait_for("the fatal dialog", lambda: fatal_dialogs(run), 30, 0.1)
    check(run.proc.poll() is None, "the launcher ended before the dialog was closed")
    shown = desk.wait_for("the dialog's text", lambda: [t for t in run.page_texts()
                                                        if UNSAFE_LOCK_TEXT in t], 20, 0.2)
    results["dialog_text"] = shown[0]
    stderr = run.stderr_text()
    check(shown[0].strip() in stderr, f"the dialog shows {shown[0]!r}, standard error {stderr!r}")
    check(SINGLE_LAUNCHER_LOCK in shown[0], f"the dialog does not name the lock: {shown[0]!r}")
    run.screenshot("fatal-dialog")
    center = desk.wait_for("the dialog's Close button", lambda: desk._showing_center(
        desk.atspi_read.find(run.proc.pid, "push button", "Close")), 20, 0.1)
    xwin.click(*center)
    code = run.wait_exit(10)
    check(code == 101, f"exit code {code} after the fatal dialog, not 101")
    check(not run.server_pids(), "a server was started")


@case
def fatal_without_display(run, results):
    """Without a display the same failure goes to standard error alone, at once."""
    plant_unsafe_lock(run)
    run.start(wrapper=["env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY"])
    code = run.wait_exit(10)
    check(code == 101, f"exit code {code} without a display, not 101")
    stderr = run.stderr_text()
    check(stderr.startswith("thread 'main' failed: " + UNSAFE_LOCK_TEXT), f"stderr: {stderr!r}")
    results["stderr"] = stderr


# ---- the server's own helper processes --------------------------------------------------------

def family_helper(run):
    """The pid of the family fixture's helper, once the server's page shows."""
    wait_fixture_page(run)
    desk.wait_for("the server's helper", lambda: any(
        line.startswith("helper ") for line in run.fixture_report()), 20)
    helper = next(int(line.split()[1]) for line in run.fixture_report()
                  if line.startswith("helper "))
    check(desk.pid_alive(helper), "the helper is not running")
    return helper


def expect_family_gone(run, helper, since, what):
    # The helper ignores SIGTERM: it ends by the SIGKILL after the grace time, or at once when
    # the launcher is killed.
    desk.wait_for(f"the server's helper to be gone after {what}",
                  lambda: not desk.pid_alive(helper), SERVER_GONE_LIMIT_S + EXIT_SLACK_S)
    took = time.monotonic() - since
    desk.wait_for(f"no process of the test left after {what}", lambda: not run.live_tagged(), 10)
    return took


@case
def quit_ends_server_helpers(run, results):
    """Quit ends what the server started too, even a helper that ignores SIGTERM."""
    run.start()
    helper = family_helper(run)
    clicked = run.tray_menu_choose("Quit")
    code = run.wait_exit(15)
    check(code == 0, f"exit code {code} after Quit, not 0")
    results["helper_gone_s"] = round(expect_family_gone(run, helper, clicked, "Quit"), 3)


@case
def sigkill_ends_server_helpers(run, results):
    """A launcher killed outright leaves nothing of the server's family running."""
    run.start()
    helper = family_helper(run)
    sent = time.monotonic()
    os.kill(run.proc.pid, signal.SIGKILL)
    code = run.wait_exit(10)
    check(code == -signal.SIGKILL, f"exit code {code}")
    results["helper_gone_s"] = round(expect_family_gone(run, helper, sent, "SIGKILL"), 3)


# What main() was given to stage a launcher run with; a case may stage a second one.
STAGING = {}


# ---- the web process ending under the window

ENGINE_FAILURE = "The window's web engine stopped twice in a row"


def web_processes(run):
    """The launcher's WebKit web processes (children named WebKitWebProcess)."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", encoding="utf-8", errors="replace") as f:
                stat = f.read()
        except OSError:
            continue
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        fields = stat[stat.rindex(")") + 2:].split()
        if name.startswith("WebKitWebProces") and fields[0] != "Z" and int(fields[1]) == run.proc.pid:
            found.append(int(entry))
    return found


def kill_web_process(run):
    """Kills the window's web process as the out-of-memory killer would; returns its pid."""
    victims = desk.wait_for("the window's web process", lambda: web_processes(run), 20, 0.1)
    check(len(victims) == 1, f"{len(victims)} web processes, not 1: {victims}")
    os.kill(victims[0], signal.SIGKILL)
    return victims[0]


def page_requests(run):
    return requests_seen(run).count("request GET /")


@case
def web_process_killed(run, results):
    """The window's web process killed: the server's page is loaded again in a new one and
    parsed (its image requested), and reads as before; killed again right after, the window
    shows the failure page instead of loading the page a third time, and its Try again brings
    the server's page back."""
    run.start()
    wid = wait_fixture_page(run)
    images = requests_seen(run).count("request GET /after-parse.svg")
    loads = page_requests(run)
    killed = kill_web_process(run)
    desk.wait_for("the server's page requested again", lambda: page_requests(run) > loads, 20, 0.1)
    desk.wait_for("the page parsed by the new web process", lambda: requests_seen(run).count(
        "request GET /after-parse.svg") > images, 20, 0.1)
    run.wait_page_text(FIXTURE_TEXT, 20)
    wait_painted(wid, FIXTURE_ORANGE, "the server's page again")
    again = web_processes(run)
    check(again and killed not in again, f"no new web process: {again}")
    run.screenshot("after-first-kill")

    loads = page_requests(run)
    kill_web_process(run)
    run.wait_page_text(ENGINE_FAILURE, 20)
    wait_painted(wid, ERROR_PAGE_BACKGROUND, "the failure page")
    check(page_requests(run) == loads, "the server's page was loaded a third time")
    run.screenshot("failure-page")
    click_try_again(run)
    desk.wait_for("the server's page after Try again", lambda: page_requests(run) > loads, 20, 0.1)
    run.wait_page_text(FIXTURE_TEXT, 20)
    quit_and_expect_clean_end(run)


@case
def web_process_killed_over_error_page(run, results):
    """The web process killed under the start-up's error page: the start page is loaded again
    and the same error page written over it, with no second start of the server."""
    run.start()
    wid = run.wait_window_visible()
    run.wait_page_text(SERVER_MISSING)
    before = "\n".join(run.page_texts())
    kill_web_process(run)
    desk.wait_for("a new web process", lambda: web_processes(run), 20, 0.1)
    run.wait_page_text(SERVER_MISSING, 20)
    wait_painted(wid, ERROR_PAGE_BACKGROUND, "the error page again")
    check("\n".join(run.page_texts()) == before, "the page written again differs")
    check("loading again quorvantelios://localhost/index.html" in run.stderr_text(),
          "the launcher did not say that it loaded the start page again")
    run.screenshot("error-page-again")


def staged_run(name, server_script="page_server.js", extra_env=None):
    extension = STAGING["extension"]
    return desk.Run(name, STAGING["exe"], STAGING["artifacts"], server_script=server_script,
                    extra_files={os.path.join("web-extensions", os.path.basename(extension)):
                                 extension},
                    extra_env=extra_env)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("--exe", required=True)
    parser.add_argument("--extension", required=True)
    parser.add_argument("--artifacts", required=True)
    parser.add_argument("--sanitized", action="store_true",
                        help="the launcher is built with the sanitizers")
    args = parser.parse_args()
    if args.sanitized:
        global EXIT_SLACK_S
        EXIT_SLACK_S = 8.0
    server_script = {"no_server_script": None, "web_process_killed_over_error_page": None,
                     "never_listens": "never_listens.js",
                     "exits_at_once": "exits_at_once.js", "mute_server": "mute_server.js",
                     "server_ends_mid_session": "ends_after_page.js",
                     "scrolls_and_redraws": "long_page.js"}.get(args.case, "page_server.js")
    extra_env = {}
    if args.case.startswith(("ends_on_", "quit_lets", "quit_waits", "display_lost")):
        server_script = "signal_recorder.js"
    if args.case.endswith("_ends_server_helpers"):
        server_script = "family_server.js"
    if args.case == "quit_waits_for_stubborn_server":
        extra_env["QV_FIXTURE_IGNORE_TERM"] = "1"
    hostile = {f"leave_{w.replace('-', '_')}": f"leave-{w}" for w in LEAVING_WAYS}
    hostile.update({mode: mode.replace("_", "-") for mode in TRAPS})
    if args.case in hostile:
        server_script = "hostile_pages.js"
        extra_env["QV_HOSTILE"] = hostile[args.case]
    STAGING.update(exe=args.exe, artifacts=args.artifacts, extension=args.extension)
    run = staged_run(args.case, server_script=server_script, extra_env=extra_env)
    results = {}
    ok = False
    skipped = None
    try:
        CASES[args.case](run, results)
        ok = True
    except Skip as why:
        skipped = str(why)
    except Exception:  # noqa: BLE001 - every failure is reported the same way
        traceback.print_exc()
        try:
            run.screenshot("at-failure")
        except Exception:  # noqa: BLE001
            pass
        print(f"launcher stderr:\n{run.stderr_text() if run.proc else ''}", file=sys.stderr)
    finally:
        run.cleanup()
    if results:
        print(json.dumps(results))
        with open(os.path.join(run.artifacts, "results.json"), "w") as f:
            json.dump(results, f)
    if skipped is not None:
        print(f"{args.case}: skipped: {skipped}")
        return SKIP_CODE
    print(f"{args.case}: {'passed' if ok else 'FAILED'} (artifacts in {run.artifacts})")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
