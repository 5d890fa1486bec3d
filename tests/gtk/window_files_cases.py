"""End-to-end cases of what the launcher's window does with files: downloads, printing and kept
logins. The real launcher runs in a staged install folder with the fixture server
fixtures/files_server.js, on the desktop that xvfb_session.py brought up (Xvfb, trayer, a session
bus), in a network namespace of its own; the cases press keys with xdotool, read the window
through the accessibility tree and look at the files it leaves.

usage: window_files_cases.py CASE --exe PATH --extension PATH --artifacts DIR
"""

import argparse
import json
import os
import shutil
import sqlite3
import subprocess
import sys
import time
import traceback
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "launcher", "e2e"))

import atspi_read  # noqa: E402
import desk  # noqa: E402
import xwin  # noqa: E402

FIXTURE = os.path.join(HERE, "fixtures", "files_server.js")
PAGE_TEXT = "Fixture files page"
ORANGE = (0xFF, 0x88, 0x00)
IDENTIFIER = "com.quorvantelios.desktop"
CASES = {}


def case(fn):
    CASES[fn.__name__] = fn
    return fn


def check(condition, message):
    if not condition:
        raise desk.Failure(message)


class FilesRun(desk.Run):
    """A run whose user has a Downloads folder named in user-dirs.dirs, and a stand-in folder
    handler that records what it is asked to open."""

    def __init__(self, case_name, exe, artifacts, extension):
        super().__init__(case_name, exe, artifacts, server_script=None,
                         extra_files={os.path.join("web-extensions", os.path.basename(extension)):
                                      extension})
        os.makedirs(os.path.join(self.install, "server"))
        shutil.copy2(FIXTURE, os.path.join(self.install, "server", "server.js"))
        self.downloads = os.path.join(self.home, "Downloads")
        config = os.path.join(self.home, ".config")
        os.makedirs(config)
        with open(os.path.join(config, "user-dirs.dirs"), "w") as f:
            f.write('XDG_DOWNLOAD_DIR="$HOME/Downloads"\n')
        self.opened = os.path.join(self.root, "opened.txt")
        self._folder_handler(config)

    def _folder_handler(self, config):
        apps = os.path.join(self.home, ".local", "share", "applications")
        os.makedirs(apps)
        script = os.path.join(self.root, "open-folder.sh")
        with open(script, "w") as f:
            f.write(f'#!/bin/sh\nprintf "%s\\n" "$@" >> "{self.opened}"\n')
        os.chmod(script, 0o755)
        with open(os.path.join(apps, "qv-test-folders.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Test folders\n"
                    f"Exec={script} %u\nMimeType=inode/directory;\nNoDisplay=true\n")
        with open(os.path.join(config, "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\ninode/directory=qv-test-folders.desktop\n")

    def env(self):
        env = super().env()
        env["XDG_DATA_DIRS"] = "/usr/share"  # only the test's own handler for folders
        return env

    def requests(self):
        return [line for line in self.fixture_report() if line.startswith("request ")]

    def attempts(self):
        prefix = "request POST /attempt?from="
        return [line[len(prefix):].split(" ")[0] for line in self.requests()
                if line.startswith(prefix)]

    def download_files(self):
        return sorted(os.listdir(self.downloads)) if os.path.isdir(self.downloads) else []


def start_and_focus(run):
    run.start()
    wid = run.wait_window_visible(60)
    run.wait_page_text(PAGE_TEXT, 60)
    desk.wait_for("the page to be painted",
                  lambda: xwin.grab_pixels(wid).fraction_near(ORANGE) > 0.5, 20, 0.1)
    focus_page(wid)
    return wid


def focus_page(wid):
    """A click into the page, so that it has the keyboard (again: a click on the bar takes it)."""
    x, y, w, h = xwin.geometry(wid)
    xwin.click(x + w // 2, y + h // 3)


def bar_text(run, needle, timeout=30):
    def seen():
        return next((t for t in run.page_texts() if needle in t), None)
    return desk.wait_for(f"the bar to say {needle!r}", seen, timeout, interval=0.2)


def click_button(run, name, timeout=20):
    center = desk.wait_for(f"the button {name!r}",
                           lambda: desk._showing_center(
                               atspi_read.find(run.proc.pid, "push button", name)),
                           timeout, 0.1)
    xwin.click(*center)


def children_running(parent, program):
    """The states ('R', 'S', 'Z', ...) of the children of `parent` that run `program`."""
    states = []
    for name in os.listdir("/proc"):
        try:
            with open(f"/proc/{name}/stat") as f:
                line = f.read()
        except OSError:
            continue
        comm = line[line.find("(") + 1:line.rfind(")")]
        fields = line[line.rfind(")") + 2:].split()
        if comm == program and int(fields[1]) == parent:
            states.append(fields[0])
    return states


def read(path):
    with open(path, "rb") as f:
        return f.read()


def download(run, key, saved_name):
    xwin.key(key)
    bar_text(run, f"Saved \u201c{saved_name}\u201d in {run.downloads}")
    return read(os.path.join(run.downloads, saved_name))


@case
def downloads(run, results):
    os.makedirs(run.downloads)
    old = b"the user's own invoice, not to be touched\n"
    with open(os.path.join(run.downloads, "invoice.pdf"), "wb") as f:
        f.write(old)
    start_and_focus(run)
    # Each kind of download twice under the same name: two new files, the old one untouched.
    for key, name, numbered in (("1", "invoice.pdf", ["invoice (1).pdf", "invoice (2).pdf"]),
                                ("2", "notes.txt", ["notes.txt", "notes (1).txt"]),
                                ("3", "blob-report.csv", ["blob-report.csv",
                                                          "blob-report (1).csv"])):
        bodies = [download(run, key, saved) for saved in numbered]
        check(bodies[0] == bodies[1] and bodies[0], f"{name}: the two downloads differ")
    check(read(os.path.join(run.downloads, "invoice.pdf")) == old, "the old invoice.pdf changed")
    check(read(os.path.join(run.downloads, "invoice (1).pdf")).startswith(b"%PDF-1.4 fixture"),
          "invoice (1).pdf does not hold the server's invoice")
    check(read(os.path.join(run.downloads, "blob-report.csv")) == b"item,amount\nsoap,12\n",
          "the blob: download holds other bytes")
    # A suggested name with folders and a leading dot is saved as a plain, visible file here.
    check(download(run, "6", "bashrc") == b"echo fixture\n", "the climbing name's bytes differ")
    # A file the engine cannot show is saved, as a browser does, not dropped.
    check(download(run, "7", "archive.zip").startswith(b"PK\x05\x06"), "archive.zip's bytes differ")
    run.screenshot("saved")
    # "Open folder" hands the folder to the desktop's handler.
    click_button(run, "Open folder")
    desk.wait_for("the folder handler", lambda: os.path.exists(run.opened), 20)
    with open(run.opened) as f:
        opened = f.read().split()
    check(opened in ([run.downloads], [f"file://{run.downloads}"]),
          f"the handler was given {opened}")
    # The launcher is a child subreaper: the handler's end comes back to it, to be reaped.
    desk.wait_for("the folder handler reaped",
                  lambda: not children_running(run.proc.pid, "open-folder.sh"), 5, 0.1)
    expected = sorted(["invoice.pdf", "invoice (1).pdf", "invoice (2).pdf", "notes.txt",
                       "notes (1).txt", "blob-report.csv", "blob-report (1).csv", "bashrc",
                       "archive.zip"])
    check(run.download_files() == expected, f"Downloads holds {run.download_files()}")
    results["files"] = run.download_files()


@case
def failed_downloads(run, results):
    wid = start_and_focus(run)
    # The server closes the connection half-way: no file, and the bar says why.
    xwin.key("4")
    failed = bar_text(run, "\u201cbroken.bin\u201d was not saved: ")
    results["broken_reason"] = failed
    run.screenshot("broken")
    # Cancelled by the user while under way.
    xwin.key("5")
    bar_text(run, "Downloading \u201cslow.bin\u201d")
    desk.wait_for("the slow download's partial file",
                  lambda: any(n.startswith(".slow.bin.") for n in run.download_files()), 20)
    click_button(run, "Cancel")
    results["cancel_reason"] = bar_text(run, "\u201cslow.bin\u201d was not saved: ")
    check("cancelled" in results["cancel_reason"], results["cancel_reason"])
    run.screenshot("cancelled")
    desk.wait_for("no file left of either",
                  lambda: run.download_files() == [], 10)
    # Quit while a download is under way: its partial file goes too.
    focus_page(wid)
    xwin.key("5")
    desk.wait_for("the next slow download's partial file",
                  lambda: any(n.startswith(".slow.bin.") for n in run.download_files()), 20)
    run.tray_menu_choose("Quit")
    check(run.wait_exit(10) == 0, "the launcher did not end with 0 after Quit")
    check(run.download_files() == [], f"Downloads holds {run.download_files()} after Quit")


def showing_nodes(run):
    """The accessible nodes of the launcher that are on screen, in tree order."""
    app = atspi_read.application_of(run.proc.pid)
    for node in atspi_read._walk(app) if app else []:
        try:
            if node.get_state_set().contains(atspi_read.Atspi.StateType.SHOWING):
                yield node
        except Exception:  # noqa: BLE001 - a node that went away is not on screen
            continue


def showing_texts(run):
    out = []
    for node in showing_nodes(run):
        try:
            name = node.get_name()
        except Exception:  # noqa: BLE001
            name = ""
        text = atspi_read._text_of(node)
        out += [t for t in (name, text if text != name else "") if t]
    return out


def showing_buttons(run, name):
    """The screen centres of the buttons named `name` on screen, in tree order (oldest line first
    in the download bar)."""
    out = []
    for node in showing_nodes(run):
        try:
            if node.get_role_name() == "push button" and node.get_name() == name:
                center = atspi_read.screen_center(node)
                if center:
                    out.append(center)
        except Exception:  # noqa: BLE001
            continue
    return out


def wait_showing(run, what, predicate, timeout=30):
    """Waits until `predicate(texts on screen)` holds and gives those texts."""
    def seen():
        texts = showing_texts(run)
        return texts if predicate(texts) else None
    try:
        return desk.wait_for(what, seen, timeout, interval=0.2)
    except desk.Failure:
        print(f"on screen: {showing_texts(run)}\nin the tree: {run.page_texts()}", file=sys.stderr)
        raise


def with_text(texts, needle):
    return [t for t in texts if needle in t]


BLOCKED = "Further downloads from this page were blocked"


@case
def unasked_downloads(run, results):
    # No Downloads folder named by the desktop: the files go to ~/Downloads, made for the user.
    os.remove(os.path.join(run.home, ".config", "user-dirs.dirs"))
    run.extra_env["QV_FIXTURE_START"] = "auto"
    run.start()
    wid = run.wait_window_visible(60)
    run.wait_page_text("Fixture auto downloads", 60)
    done = desk.wait_for("the page's download loop to end",
                         lambda: next((a for a in run.attempts() if a.startswith("loop-done-")),
                                      None), 30)
    tries = int(done.rsplit("-", 1)[1])
    check(tries >= 50, f"the page tried only {tries} downloads")
    texts = wait_showing(run, "the first download saved and the rest blocked",
                         lambda t: with_text(t, "Saved \u201cloop.txt\u201d")
                         and with_text(t, BLOCKED))
    check(len(with_text(texts, BLOCKED)) == 1 and BLOCKED in texts, f"the bar shows {texts}")
    check(len([t for t in texts if "loop" in t]) == 1, f"more than one line of loop.txt: {texts}")
    check(run.download_files() == ["loop.txt"], f"Downloads holds {run.download_files()}")
    mode = os.stat(run.downloads).st_mode & 0o777
    check(mode == 0o700, f"~/Downloads was made with mode {oct(mode)}")
    check(not [n for n in os.listdir(run.home) if "loop" in n], "a file in the home folder")
    results["page_tries"] = tries
    results["loop_requests"] = len([r for r in run.requests()
                                    if r.startswith("request GET /loop?")])
    run.screenshot("blocked")
    # A press of the user's brings downloads back.
    focus_page(wid)
    xwin.key("1")
    bar_text(run, f"Saved \u201cinvoice.pdf\u201d in {run.downloads}")
    check(run.download_files() == ["invoice.pdf", "loop.txt"],
          f"Downloads holds {run.download_files()}")
    # A held key is one press, however often it repeats.
    subprocess.run(["xdotool", "keydown", "1"], check=True)
    time.sleep(1.5)
    subprocess.run(["xdotool", "keyup", "1"], check=True)
    held = desk.wait_for("the page's count of keydowns",
                         lambda: next((a for a in run.attempts() if a.startswith("keydowns-")
                                       and a != "keydowns-1"), None), 20)
    repeats = int(held.rsplit("-", 1)[1])
    check(repeats >= 5, f"the held key gave only {repeats} keydowns")
    bar_text(run, f"Saved \u201cinvoice (1).pdf\u201d in {run.downloads}")
    results["held_key_keydowns"] = repeats
    check(run.download_files() == ["invoice (1).pdf", "invoice.pdf", "loop.txt"],
          f"Downloads holds {run.download_files()} after a held key")


def fixture_get(path):
    with urllib.request.urlopen(f"http://127.0.0.1:3000{path}", timeout=10) as response:
        return response.status


def click_nth_button(run, name, index):
    buttons = desk.wait_for(f"{index + 1} buttons {name!r}",
                            lambda: (lambda b: b if len(b) > index else None)(
                                showing_buttons(run, name)), 20, 0.1)
    xwin.click(*buttons[index])


@case
def download_rows(run, results):
    wid = start_and_focus(run)
    # Progress while under way: bytes and the share of a known size.
    xwin.key("h")
    progress = "Downloading \u201cheld.bin\u201d\u2026 524.3\u00a0kB of 1.0\u00a0MB (50 %)"
    wait_showing(run, "the held download's progress", lambda t: progress in t)
    run.screenshot("progress")
    # Closed while under way: gone for good; the download goes on, ends, and stays out of sight.
    # The line's close button is the one without a name.
    click_nth_button(run, "", 0)
    wait_showing(run, "the held line to go", lambda t: not with_text(t, "held.bin"))
    check(fixture_get("/release") == 204, "the fixture did not release held.bin")
    desk.wait_for("held.bin saved", lambda: "held.bin" in run.download_files(), 20)
    check(len(read(os.path.join(run.downloads, "held.bin"))) == 1 << 20, "held.bin is not whole")
    everything = run.page_texts()
    check(not with_text(everything, "held.bin"), f"the closed line came back: {everything}")

    # A failed "Open folder" says so on its line, until a folder opens from another line.
    focus_page(wid)
    for key, name in (("1", "invoice.pdf"), ("2", "notes.txt")):
        xwin.key(key)
        bar_text(run, f"Saved \u201c{name}\u201d in {run.downloads}")
    handler = os.path.join(run.root, "open-folder.sh")
    os.chmod(handler, 0o644)  # GIO then finds no program for folders
    click_nth_button(run, "Open folder", 0)
    failed = wait_showing(run, "the folder error", lambda t: with_text(t, "Cannot open the folder"))
    results["folder_error"] = with_text(failed, "Cannot open the folder")
    check(with_text(failed, "\u201cnotes.txt\u201d"), f"the notes line changed: {failed}")
    os.chmod(handler, 0o755)
    click_nth_button(run, "Open folder", 1)
    desk.wait_for("the folder handler", lambda: os.path.exists(run.opened), 20)
    wait_showing(run, "the error cleared and the invoice line back",
                 lambda t: not with_text(t, "Cannot open") and
                 f"Saved \u201cinvoice.pdf\u201d in {run.downloads}" in t)

    # Five at once: three lines and a count of the others.
    focus_page(wid)
    for n in range(1, 6):
        xwin.key("5")
        desk.wait_for(f"slow download {n} under way", lambda: slow_partials(run) == n, 20)
    texts = wait_showing(run, "three lines and \u201cand 2 more\u201d",
                         lambda t: len(with_text(t, "Downloading \u201cslow.bin\u201d")) == 3
                         and "and 2 more" in t)
    results["rows"] = [t for t in texts if "slow" in t or "more" in t]
    run.screenshot("rows")
    check(len(showing_buttons(run, "Cancel")) == 3, "not three Cancel buttons on screen")



def slow_partials(run):
    """Our partial files of slow.bin (the engine keeps a file of its own beside each)."""
    return len([f for f in run.download_files()
                if f.startswith(".slow.bin.") and f.endswith(".part")])


def find_status(run, expected):
    wait_showing(run, f"the find bar to say {expected!r}", lambda t: expected in t, 20)


@case
def find_bar(run, results):
    wid = start_and_focus(run)
    xwin.key("f")
    run.wait_page_text("five needle", 30)
    desk.wait_for("the white page", lambda: xwin.grab_pixels(wid).fraction_near((255, 255, 255))
                  > 0.5, 20, 0.1)
    # A click in the middle of the page leaves the page's caret there: the count starts at the top.
    # (Not where the last click went: xdotool waits long for a pointer that does not move.)
    x, y, w, h = xwin.geometry(wid)
    xwin.click(x + w // 3, y + h // 4)
    xwin.key("ctrl+f")
    subprocess.run(["xdotool", "type", "--delay", "30", "needle"], check=True)
    find_status(run, "1 of 5")
    def matches_show(when):
        """The current match in a colour of its own, beside the yellow of the others."""
        pixels = xwin.grab_pixels(wid)
        current = pixels.fraction_near(CURRENT_MATCH, tolerance=30, step=2)
        others = pixels.fraction_near((255, 255, 0), tolerance=60, step=2)
        results[when] = {"current_match_share": current, "other_matches_share": others}
        run.screenshot(when)
        check(current > 0.0005 and others > 2 * current,
              f"{when}: the current match ({current}) or the others ({others}) do not show")

    matches_show("searched")
    for keys, expected in (("Return", "2 of 5"), ("Return", "3 of 5"), ("shift+Return", "2 of 5"),
                           ("F3", "3 of 5"), ("F3", "4 of 5"), ("F3", "5 of 5"), ("F3", "1 of 5"),
                           ("shift+F3", "5 of 5")):
        xwin.key(keys)
        find_status(run, expected)
    check(not with_text(showing_texts(run), "match"), "the bar still speaks of matches")
    matches_show("stepped")  # the steps keep the others' highlight too
    xwin.key("Escape")
    wait_showing(run, "the find bar to close", lambda t: not with_text(t, " of 5"))
    check(xwin.grab_pixels(wid).fraction_near(CURRENT_MATCH, tolerance=30, step=2) == 0,
          "the current-match colour outlives the bar")
    # Opened again, the old text is selected: typing replaces it.
    xwin.key("ctrl+f")
    find_status(run, "1 of 5")
    subprocess.run(["xdotool", "type", "--delay", "30", "absent"], check=True)
    texts = wait_showing(run, "the bar to find nothing", lambda t: "No matches" in t)
    check("absent" in texts and not with_text(texts, "needleabsent"), f"the field: {texts}")


CURRENT_MATCH = (0xFF, 0x96, 0x32)


def print_dialogs(run):
    return [w for w in xwin.windows_of_pid(run.proc.pid, only_visible=True)
            if xwin.title(w) == "Print" and xwin.is_viewable(w)]


def selected_printer(run):
    """The name of the selected row in the print dialog's printer list."""
    app = atspi_read.application_of(run.proc.pid)
    for node in atspi_read._walk(app) if app else []:
        try:
            if node.get_role_name() != "table cell":
                continue
            states = node.get_state_set()
            if states.contains(atspi_read.Atspi.StateType.SELECTED) and node.get_name():
                return node.get_name()
        except Exception:  # noqa: BLE001 - a node that went away
            continue
    return None


@case
def print_to_file(run, results):
    start_and_focus(run)
    # The page that handles Ctrl+P itself keeps it: no dialog.
    xwin.key("c")
    desk.wait_for("the page to take Ctrl+P", lambda: "own-print-true" in run.attempts(), 20)
    xwin.key("ctrl+p")
    desk.wait_for("the page's Ctrl+P", lambda: "page-ctrl-p" in run.attempts(), 20)
    check(not print_dialogs(run), "a print dialog opened although the page handled Ctrl+P")
    xwin.key("c")
    desk.wait_for("the page to leave Ctrl+P", lambda: "own-print-false" in run.attempts(), 20)
    pressed = time.monotonic()
    xwin.key("ctrl+p")
    desk.wait_for("the print dialog", lambda: print_dialogs(run), 20, 0.02)
    results["dialog_after_s"] = round(time.monotonic() - pressed, 3)
    printer = desk.wait_for("a selected printer", lambda: selected_printer(run), 20, 0.2)
    check(printer == "Print to File", f"the dialog selected {printer!r}")
    # The page's title "Invoice 42/2026" names the file, in the Downloads folder.
    name = "Invoice 42-2026.pdf"
    texts = desk.wait_for("the file's name in the dialog",
                          lambda: [t for t in run.page_texts() if t.endswith(name)], 20, 0.2)
    # The button shows the path's end ("...wnloads/Invoice 42-2026.pdf"); the print below shows
    # the folder.
    check(any(t.endswith("loads/" + name) for t in texts), f"the dialog shows {texts}")
    results["dialog_shows"] = texts
    run.screenshot("print-dialog")
    check(not os.path.exists(os.path.join(run.root, "output.pdf")), "a PDF in the working folder")
    click_button(run, "Print")
    pdf = os.path.join(run.downloads, name)
    desk.wait_for("the PDF", lambda: os.path.exists(pdf) and read(pdf).rstrip().endswith(b"%%EOF"),
                  30, 0.2)
    check(read(pdf).startswith(b"%PDF"), "the printed file is not a PDF")
    bar_text(run, f"Saved \u201c{name}\u201d in {run.downloads}")
    run.screenshot("printed")
    results["pdf_bytes"] = os.path.getsize(pdf)
    shutil.copy2(pdf, os.path.join(run.artifacts, "printed.pdf"))
    check([n for n in os.listdir(run.root) if n.endswith(".pdf")] == [],
          "a PDF in the working folder")


def layout_report(run, wid, count):
    """The page's own account of its layout after `count` reports: "<print media>-<innerWidth>-
    <beforeprint count>-<afterprint count>"."""
    focus_page(wid)
    xwin.key("s")
    reports = desk.wait_for(f"layout report {count}",
                            lambda: [a for a in run.attempts() if a.startswith("layout-")][count - 1:],
                            20, 0.1)
    return reports[0][len("layout-"):]


def page_print_button(run):
    return desk.wait_for("the page's Print button",
                         lambda: desk._showing_center(
                             atspi_read.find(run.proc.pid, "push button", "Print invoice")),
                         20, 0.1)


def print_from_page(run, wid, answer):
    """The page's own Print button, then `answer` in the print dialog."""
    pressed = len([a for a in run.attempts() if a == "print-button"])
    xwin.click(*page_print_button(run))
    desk.wait_for("the page's print()",
                  lambda: run.attempts().count("print-button") > pressed, 20, 0.05)
    desk.wait_for("the print dialog", lambda: print_dialogs(run), 20, 0.05)
    click_button(run, answer)
    desk.wait_for("the print dialog to close", lambda: not print_dialogs(run), 20, 0.05)


@case
def page_prints(run, results):
    """A page that calls print() from its own button: after Print and after Cancel the page is
    back in its screen layout, has had its afterprint, and takes clicks where it shows them."""
    wid = start_and_focus(run)
    screen = layout_report(run, wid, 1)
    _, width, _, _ = screen.split("-")
    check(screen == f"false-{width}-0-0", f"the page before printing: {screen}")
    rounds = (("Print", "Invoice 42-2026.pdf"), ("Cancel", None),
              ("Print", "Invoice 42-2026 (1).pdf"))
    for n, (answer, name) in enumerate(rounds, start=1):
        print_from_page(run, wid, answer)
        if name:
            pdf = os.path.join(run.downloads, name)
            desk.wait_for(f"the PDF {name}",
                          lambda: os.path.exists(pdf) and read(pdf).rstrip().endswith(b"%%EOF"),
                          30, 0.2)
            bar_text(run, f"Saved \u201c{name}\u201d in {run.downloads}")
        try:
            desk.wait_for(f"afterprint {n}", lambda: f"afterprint-{n}" in run.attempts(), 20, 0.05)
        except desk.Failure:
            raise desk.Failure(f"no afterprint {n}; the page reported {run.attempts()}")
        layout = layout_report(run, wid, n + 1)
        check(layout == f"false-{width}-{n}-{n}", f"the page after {answer} {n}: {layout}")
        # Drawn as the screen layout again: the page's colour over the window, not a frozen or
        # black print layout.
        orange = desk.wait_for("the page's screen layout to be painted",
                               lambda: (lambda f: f if f > 0.5 else None)(
                                   xwin.grab_pixels(wid).fraction_near(ORANGE)), 20, 0.1)
        results[f"after_{n}_{answer.lower()}"] = {"layout": layout, "orange": round(orange, 3)}
        run.screenshot(f"after-{n}-{answer.lower()}")
    told = [a for a in run.attempts() if a.endswith(("print-1", "print-2", "print-3", "print-4"))]
    check(told == [f"{e}print-{n}" for n in (1, 2, 3) for e in ("before", "after")],
          f"the page's print events: {told}")


def cookie_of(line):
    return line.split(" cookie=", 1)[1] if " cookie=" in line else ""


@case
def kept_login(run, results):
    login_kept_across_a_new_start(run, results)


@case
def kept_login_after_broken_store(run, results):
    """A cookie file that is no database (a crash, a full disk): set aside at the start, said on
    standard error, and the engine's new file keeps the next login."""
    data = os.path.join(run.home, ".local", "share", IDENTIFIER)
    os.makedirs(data, mode=0o700)
    broken = b"SQLite format 3\0" + b"\x5a" * 4080
    with open(os.path.join(data, "cookies.sqlite"), "wb") as f:
        f.write(broken)

    def set_aside_at_first_start():
        aside = [n for n in os.listdir(data) if n.startswith("cookies.sqlite.corrupt-")]
        check(len(aside) == 1, f"files set aside: {aside}")
        check(read(os.path.join(data, aside[0])) == broken, "the file set aside is not the one")
        said = [line for line in run.stderr_text().splitlines() if "cookie file" in line]
        check(said and "was damaged" in said[0] and aside[0] in said[0],
              f"standard error does not say where the broken file went: {said}")
        results["said"] = said[0]

    login_kept_across_a_new_start(run, results, set_aside_at_first_start)
    check(len([n for n in os.listdir(data) if n.startswith("cookies.sqlite.corrupt-")]) == 1,
          "the engine's new cookie file was set aside as well")


def login_kept_across_a_new_start(run, results, after_first_run=None):
    """A one-year cookie and local storage, set at the first start, come back after "Quit" and
    a new start; `after_first_run` checks what the first run left (its standard error too)."""
    run.start()
    run.wait_window_visible(60)
    run.wait_page_text(PAGE_TEXT, 60)
    desk.wait_for("the first page's stored value", lambda: "stored-none" in run.attempts(), 20)
    first = [r for r in run.requests() if r.startswith("request GET / ")]
    check(first and cookie_of(first[0]) == "", f"the first request had a cookie: {first}")
    run.tray_menu_choose("Quit")
    check(run.wait_exit(10) == 0, "the launcher did not end with 0 after Quit")
    if after_first_run:
        after_first_run()
    data = os.path.join(run.home, ".local", "share", IDENTIFIER)
    cache = os.path.join(run.home, ".cache", IDENTIFIER)
    cookies = os.path.join(data, "cookies.sqlite")
    check(os.path.isfile(cookies), f"no cookie file {cookies}")
    with sqlite3.connect(f"file:{cookies}?mode=ro", uri=True) as db:
        rows = db.execute("SELECT name, expiry FROM moz_cookies").fetchall()
    check([r[0] for r in rows] == ["login"], f"cookies kept: {rows}")
    check(rows[0][1] > time.time() + 360 * 24 * 3600, f"the cookie's expiry {rows[0][1]}")
    check(os.path.isdir(cache), f"no cache folder {cache}")
    before = len(run.requests())
    run.start()
    run.wait_window_visible(60)
    run.wait_page_text(PAGE_TEXT, 60)
    again = [r for r in run.requests()[before:] if r.startswith("request GET / ")]
    check(again and cookie_of(again[0]).startswith("login="),
          f"the cookie was not sent after the new start: {again}")
    given = [line.split(" ", 1)[1] for line in run.fixture_report() if line.startswith("set-cookie ")]
    check(given and cookie_of(again[0]) == given[0],
          f"the cookie sent again {cookie_of(again[0])!r} is not the one set, {given}")
    stored = desk.wait_for("the page's kept local storage",
                           lambda: [a for a in run.attempts() if a.startswith("stored-v")], 20)
    results["cookie_sent_again"] = cookie_of(again[0])
    results["local_storage_kept"] = stored[0]
    # The run's own folders and files; "runtime" is the session's runtime folder.
    strays = [n for n in os.listdir(run.root) if n not in ("install", "home", "runtime",
                                                           "opened.txt", "open-folder.sh",
                                                           "fixture-report.txt")]
    check(strays == [], f"files in the working folder: {strays}")
    run.tray_menu_choose("Quit")
    run.wait_exit(10)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("--exe", required=True)
    parser.add_argument("--extension", required=True)
    parser.add_argument("--artifacts", required=True)
    args = parser.parse_args()
    run = FilesRun(args.case, args.exe, args.artifacts, args.extension)
    results = {}
    ok = False
    try:
        CASES[args.case](run, results)
        ok = True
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
        print(json.dumps(results, ensure_ascii=False))
    print(f"{args.case}: {'passed' if ok else 'FAILED'} (artifacts in {run.artifacts})")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
