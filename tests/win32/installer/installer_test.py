#!/usr/bin/env python3
"""The Windows installer under Wine, in a prefix of its own whose user is "Zoë Shah", so every
installed path holds a space and a non-ASCII letter.

Builds a package from a laid-out folder (the stand-in launcher as quorvantelios.exe, the example
server, the real node.exe from tools/fetch-node-win.sh, the icons), then in order: a silent
install into the per-user folder; the Start-menu shortcut's target starts; interactive setup
over the running launcher shows the wizard (welcome, progress with the details hidden, finish
with "Start Quorvantelios" checked) and asks first (Cancel changes nothing, OK installs and
Finish starts the program again); an install over the
running launcher and its lingering server ends both, replaces the whole folder and starts the
launcher again; an update
that cannot write its files leaves the old install whole; a folder that holds other files is
refused untouched; start at login runs through wineboot; a silent uninstall
removes the program, the shortcut, the uninstall entry and both Run values and keeps the logs.
Prints the sizes and times it measured.

Usage (with DISPLAY set, e.g. through tests/gtk/xvfb_session.py):
    installer_test.py --standin EXE --enable-autostart EXE --dialog-probe EXE --version X.Y.Z
                      --work DIR
"""
import argparse
import os
import pathlib
import shutil
import struct
import subprocess
import sys
import time

ROOT = pathlib.Path(__file__).resolve().parents[3]
USER = "Zoë Shah"
PRODUCT = "Quorvantelios"
UNINSTALL_KEY = (
    r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\com.quorvantelios.desktop"
)
RUN_KEYS = (
    r"HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run",
    r"HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Run",
)
RUN_VALUE = "quorvantelios"
IDENTIFIER = "com.quorvantelios.desktop"


class Checks:
    def __init__(self):
        self.passed = 0
        self.failed = 0
        self.began = time.monotonic()

    def check(self, name, ok, detail=""):
        if ok:
            self.passed += 1
            print(f"[ OK ] {name} ({time.monotonic() - self.began:.1f} s)")
        else:
            self.failed += 1
            print(f"[FAIL] {name} {detail} ({time.monotonic() - self.began:.1f} s)")
        return ok


class Wine:
    """Runs programs in the test's own prefix, never through a Linux pipe."""

    def __init__(self, prefix, log):
        self.prefix = prefix
        self.log = log
        self.env = dict(os.environ)
        self.env.update(
            {
                "WINEPREFIX": str(prefix),
                "WINEARCH": "win64",
                "WINEDEBUG": "-all",
                # No Mono or Gecko prompts, and no Linux menu entries for the Start-menu shortcut.
                "WINEDLLOVERRIDES": "mscoree,mshtml=;winemenubuilder.exe=d",
                "USER": USER,
                "LOGNAME": USER,
                "LC_ALL": "C.UTF-8",
            }
        )
        self.env.pop("WAYLAND_DISPLAY", None)

    def run(self, *args, timeout=120, env=None):
        with open(self.log, "ab") as out:
            return subprocess.run(
                ["wine", *map(str, args)],
                env=env or self.env,
                stdin=subprocess.DEVNULL,
                stdout=out,
                stderr=out,
                timeout=timeout,
            ).returncode

    def start(self, *args, env=None):
        with open(self.log, "ab") as out:
            return subprocess.Popen(
                ["wine", *map(str, args)],
                env=env or self.env,
                stdin=subprocess.DEVNULL,
                stdout=out,
                stderr=out,
            )

    def server(self, *args):
        subprocess.run(["wineserver", *args], env=self.env, timeout=120, check=False)

    def reg_export(self, key, dest):
        """The values of a key as a dict (strings and dwords), or None when there is no key."""
        dest.unlink(missing_ok=True)
        if self.run("reg", "export", key, dest, "/y") != 0:
            return None
        return parse_reg_export(dest.read_bytes().decode("utf-16"))

    def processes(self, image):
        """Linux pids of this prefix's Windows processes whose command line names image."""
        found = []
        for entry in pathlib.Path("/proc").iterdir():
            if not entry.name.isdigit():
                continue
            try:
                environ = (entry / "environ").read_bytes().split(b"\0")
                cmdline = (entry / "cmdline").read_bytes().decode("utf-8", "replace")
            except OSError:
                continue
            if f"WINEPREFIX={self.prefix}".encode() in environ and image.lower() in cmdline.lower():
                found.append(int(entry.name))
        return found


def parse_reg_export(text):
    values = {}
    for line in text.splitlines():
        if not line.startswith('"') or "=" not in line:
            continue
        name, _, data = line.partition('"=')
        name = name[1:]
        if data.startswith('"'):
            values[name] = data[1:-1].replace('\\"', '"').replace("\\\\", "\\")
        elif data.startswith("dword:"):
            values[name] = int(data[6:], 16)
    return values


def shortcut_fields(data):
    """Target, working folder and arguments of a shell link (.lnk) file."""
    flags = struct.unpack_from("<I", data, 0x14)[0]
    has_id_list, has_link_info, is_unicode = flags & 1, flags & 2, flags & 0x80
    pos = 0x4C
    if has_id_list:
        pos += 2 + struct.unpack_from("<H", data, pos)[0]
    target = None
    if has_link_info:
        size, header_size, _, _, base_off, _, suffix_off = struct.unpack_from("<7I", data, pos)

        def cstring(offset, wide):
            start = pos + offset
            if wide:
                end = data.index(b"\0\0", start)
                while (end - start) % 2:
                    end = data.index(b"\0\0", end + 1)
                return data[start:end].decode("utf-16-le")
            return data[start : data.index(b"\0", start)].decode("cp1252")

        if header_size >= 0x24:
            base_u, suffix_u = struct.unpack_from("<2I", data, pos + 0x1C)
            target = cstring(base_u, True) + cstring(suffix_u, True)
        else:
            target = cstring(base_off, False) + cstring(suffix_off, False)
        pos += size
    strings = {}
    for bit, name in (
        (4, "name"),
        (8, "relative"),
        (16, "working_dir"),
        (32, "arguments"),
        (64, "icon"),
    ):
        if flags & bit:
            count = struct.unpack_from("<H", data, pos)[0]
            pos += 2
            width = 2 if is_unicode else 1
            raw = data[pos : pos + count * width]
            # Wine counts the terminating null too.
            strings[name] = raw.decode("utf-16-le" if is_unicode else "cp1252").rstrip("\0")
            pos += count * width
    return target, strings.get("working_dir"), strings.get("arguments", "")


def visible_windows(env):
    """Names of the visible X windows of this X session, by window id."""
    found = subprocess.run(
        ["xdotool", "search", "--onlyvisible", "--name", "."],
        env=env,
        capture_output=True,
        text=True,
    ).stdout.split()
    names = {}
    for window in found:
        name = subprocess.run(
            ["xdotool", "getwindowname", window], env=env, capture_output=True, text=True
        ).stdout.strip()
        names[window] = name
    return names


def wait_for_window(env, matches, seconds, other_than=None):
    """The id of the first visible window whose name matches, or None."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        for window, name in visible_windows(env).items():
            if matches(name) and window != other_than:
                return window
        time.sleep(0.3)
    return None


def setup_page(wine, dialog_probe, work, title):
    """The controls of Setup's wizard window, as (class, visible, checked, text) tuples of the
    visible controls, read inside the prefix; [] when the wizard is not there."""
    out = work / "setup-page.txt"
    out.unlink(missing_ok=True)
    wine.run(dialog_probe, title, out, timeout=60)
    if not out.is_file():
        return []
    windows = []
    for line in out.read_text("utf-8").splitlines():
        fields = line.split("\t")
        if fields[0] == "window":
            windows.append([])
        elif windows and len(fields) == 4:
            windows[-1].append((fields[0], fields[1] == "1", fields[2] == "1", fields[3]))
    # The wizard holds its page as a dialog of its own; a question box holds none.
    for controls in windows:
        if any(c[0] == "#32770" for c in controls):
            return [c for c in controls if c[1]]
    return []


def has_control(controls, kind, text, checked=None):
    """Whether a visible control of that class starts with that text (and is checked)."""
    return any(
        c[0] == kind and c[3].startswith(text) and (checked is None or c[2] == checked)
        for c in controls
    )


def press(env, window, key):
    # No window manager: the window gets the keyboard focus directly.
    subprocess.run(["xdotool", "windowfocus", "--sync", window], env=env, timeout=10)
    subprocess.run(["xdotool", "key", key], env=env, timeout=10)


def wait_until(condition, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.2)
    return condition()


def tree(folder):
    return {str(p.relative_to(folder)): p.stat().st_size for p in folder.rglob("*") if p.is_file()}


def lay_out_stage(stage, standin):
    shutil.rmtree(stage, ignore_errors=True)
    (stage / "server").mkdir(parents=True)
    (stage / "icons").mkdir()
    shutil.copy(standin, stage / "quorvantelios.exe")
    shutil.copy(ROOT / "examples/server/server.js", stage / "server/server.js")
    for icon in ("icon.ico", "32x32.png", "128x128.png", "128x128@2x.png"):
        shutil.copy(ROOT / "icons" / icon, stage / "icons" / icon)
    subprocess.run(
        [ROOT / "tools/fetch-node-win.sh", stage / "bin"],
        check=True,
        stdin=subprocess.DEVNULL,
        env={k: v for k, v in os.environ.items() if k != "WINEPREFIX"},
    )


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--standin", required=True, type=pathlib.Path)
    parser.add_argument("--enable-autostart", required=True, type=pathlib.Path)
    parser.add_argument("--dialog-probe", required=True, type=pathlib.Path)
    parser.add_argument("--version", required=True)
    parser.add_argument("--work", required=True, type=pathlib.Path)
    args = parser.parse_args()
    if not os.environ.get("DISPLAY"):
        sys.exit("installer_test.py: needs an X display (run it through tests/gtk/xvfb_session.py)")
    work = args.work.resolve()
    work.mkdir(parents=True, exist_ok=True)
    checks = Checks()

    # The prefix is made while the installer is built.
    prefix = work / "wineprefix"
    shutil.rmtree(prefix, ignore_errors=True)
    wine = Wine(prefix, work / "wine.log")
    making_prefix = subprocess.Popen(
        ["wineboot", "-i"],
        # Making the prefix needs no display, and is faster without one.
        env={k: v for k, v in wine.env.items() if k != "DISPLAY"},
        stdin=subprocess.DEVNULL,
        stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL,
    )

    stage = work / "stage"
    lay_out_stage(stage, args.standin)
    packaging_cases(checks, stage, work)
    setup = work / f"{PRODUCT}-{args.version}-setup.exe"
    began = time.monotonic()
    # zlib: the same installer, built four times faster than with the release build's lzma.
    subprocess.run(
        [ROOT / "packaging/windows/make-installer.sh", stage, args.version, setup],
        check=True,
        stdin=subprocess.DEVNULL,
        env={**os.environ, "QV_NSIS_COMPRESSOR": "zlib"},
    )
    print(
        f"measured: installer built in {time.monotonic() - began:.1f} s, "
        f"{setup.stat().st_size / 2**20:.1f} MiB (zlib)"
    )
    if making_prefix.wait(180) != 0:
        sys.exit("installer_test.py: wineboot -i failed")
    wine.server("-w")
    wine.server("-p", "60")
    try:
        # Node.js 22 refuses the Windows 7 that a new prefix reports.
        wine.run("winecfg", "/v", "win10")
        fetch_cases(checks, wine, stage, work)
        run_cases(
            checks, wine, prefix, stage, setup, args.version, work, args.enable_autostart,
            args.dialog_probe,
        )
    finally:
        wine.server("-k")
    print(f"installer: {checks.passed} passed, {checks.failed} failed")
    return 1 if checks.failed else 0


def packaging_cases(checks, stage, work):
    """make-installer.sh packs only a complete program folder and nothing beside it."""
    broken = work / "broken-stage"
    for case, spoil in (
        ("without node.exe", lambda: (broken / "bin/node.exe").unlink()),
        ("without server.js", lambda: (broken / "server/server.js").unlink()),
        ("with a stray folder", lambda: (broken / "include").mkdir()),
        ("with an Uninstall.exe", lambda: (broken / "Uninstall.exe").write_bytes(b"MZ")),
    ):
        shutil.rmtree(broken, ignore_errors=True)
        shutil.copytree(stage, broken, copy_function=os.link)
        spoil()
        result = subprocess.run(
            [ROOT / "packaging/windows/make-installer.sh", broken, "0.1.28", work / "broken.exe"],
            stdin=subprocess.DEVNULL,
            capture_output=True,
            text=True,
        )
        checks.check(
            f"make-installer refuses a folder {case}",
            result.returncode != 0 and not (work / "broken.exe").exists(),
            result.stderr,
        )
    shutil.rmtree(broken, ignore_errors=True)


def fetch_cases(checks, wine, stage, work):
    """tools/fetch-node-win.sh: a wrong node.exe is replaced, a right one kept, and the one it
    leaves answers its version under Wine."""
    fetch = ROOT / "tools/fetch-node-win.sh"
    dest = work / "fetched"
    shutil.rmtree(dest, ignore_errors=True)
    dest.mkdir()
    (dest / "node.exe").write_bytes(b"MZ not node")
    plain_env = {k: v for k, v in os.environ.items() if k != "WINEPREFIX"}
    status = subprocess.run([fetch, dest], env=plain_env, stdin=subprocess.DEVNULL).returncode
    same = (dest / "node.exe").read_bytes() == (stage / "bin/node.exe").read_bytes()
    checks.check("fetch-node-win replaces a wrong node.exe", status == 0 and same, f"exit {status}")
    before = (dest / "node.exe").stat().st_mtime_ns
    result = subprocess.run(
        [fetch, dest], env=wine.env, stdin=subprocess.DEVNULL, capture_output=True, text=True
    )
    checks.check(
        "fetch-node-win keeps the right node.exe",
        result.returncode == 0 and (dest / "node.exe").stat().st_mtime_ns == before,
        result.stderr,
    )
    checks.check(
        "fetch-node-win checks the version under Wine",
        "under Wine answers v" in result.stdout,
        result.stdout + result.stderr,
    )
    shutil.rmtree(dest)


def run_cases(checks, wine, prefix, stage, setup, version, work, enable_autostart, dialog_probe):
    profile = prefix / "drive_c/users" / USER
    local = profile / "AppData/Local"
    install_dir = local / "Programs" / PRODUCT
    install_win = rf"C:\users\{USER}\AppData\Local\Programs\{PRODUCT}"
    exe_win = install_win + r"\quorvantelios.exe"
    shortcut = profile / "AppData/Roaming/Microsoft/Windows/Start Menu/Programs" / f"{PRODUCT}.lnk"
    record = profile / "launcher-starts.txt"

    def leftovers():
        return [p.name for p in install_dir.parent.glob(PRODUCT + ".*")]

    standin_env = {
        **wine.env,
        "QV_STANDIN_LAUNCHER_RECORD": rf"C:\users\{USER}\launcher-starts.txt",
    }

    # A silent install goes into the per-user folder.
    began = time.monotonic()
    status = wine.run(setup, "/S")
    print(f"measured: install took {time.monotonic() - began:.1f} s")
    checks.check("setup /S succeeds", status == 0, f"exit {status}")
    expected = {**tree(stage), "Uninstall.exe": None}
    installed = tree(install_dir) if install_dir.is_dir() else {}
    for name, size in expected.items():
        checks.check(f"installed {name}", name in installed and size in (None, installed[name]))
    checks.check(
        "installs nothing else",
        set(installed) == set(expected),
        sorted(set(installed) - set(expected)),
    )
    print(f"measured: installed size {sum(installed.values()) / 2**20:.1f} MiB")
    checks.check("no staging folder is left", leftovers() == [], leftovers())

    entry = wine.reg_export(UNINSTALL_KEY, work / "uninstall.reg") or {}
    for name, value in (
        ("DisplayName", PRODUCT),
        ("DisplayVersion", version),
        ("DisplayIcon", exe_win + ",0"),
        ("InstallLocation", install_win),
        ("UninstallString", f'"{install_win}\\Uninstall.exe"'),
        ("QuietUninstallString", f'"{install_win}\\Uninstall.exe" /S'),
    ):
        checks.check(f"uninstall entry {name}", entry.get(name) == value, repr(entry.get(name)))

    # The Start-menu shortcut's target starts the launcher.
    target = working_dir = None
    if checks.check("Start-menu shortcut exists", shortcut.is_file()):
        target, working_dir, arguments = shortcut_fields(shortcut.read_bytes())
        checks.check("shortcut targets the installed launcher", target == exe_win, repr(target))
        checks.check(
            "shortcut starts in the install folder", working_dir == install_win, repr(working_dir)
        )
        checks.check("shortcut passes no argument", arguments == "", repr(arguments))
    launcher = wine.start(target or exe_win, env=standin_env)
    checks.check(
        "the shortcut's target runs",
        wait_until(lambda: record.is_file() and exe_win in record.read_text("utf-8"), 30),
    )
    # Interactive setup over the running launcher asks first: Cancel leaves everything as it
    # was, OK ends the launcher and installs.
    # The wizard: a welcome page that changes nothing, then the progress page, which asks
    # before it ends the running launcher (Cancel leaves everything as it was, OK ends it and
    # installs), then the finish page, whose checked "Start Quorvantelios" starts it again.
    marker = install_dir / "still-the-old-install.txt"
    marker.write_text("old")
    title = f"{PRODUCT} Setup"
    for answer, key in (("Cancel", "Escape"), ("OK", "Return")):
        # Setup's environment is the program's it starts: that start is recorded too.
        setup_run = wine.start(setup, env=standin_env)
        wizard = wait_for_window(wine.env, lambda name: name.strip() == title, 60)

        def on_welcome_page():
            page = setup_page(wine, dialog_probe, work, title)
            return has_control(page, "Static", f"Welcome to {PRODUCT} {version}") and has_control(
                page, "Button", "&Install"
            )

        checks.check(
            f"{answer}: setup opens on its welcome page",
            wizard and wait_until(on_welcome_page, 30),
            setup_page(wine, dialog_probe, work, title),
        )
        checks.check(
            f"{answer}: the welcome page changes nothing",
            launcher.poll() is None and marker.is_file(),
        )
        if wizard:
            press(wine.env, wizard, "Return")
        question = wait_for_window(
            wine.env, lambda name: name == title, 60, other_than=wizard
        )
        checks.check(f"interactive setup asks before closing the launcher ({answer})", question)
        progress = setup_page(wine, dialog_probe, work, title)
        checks.check(
            f"{answer}: the progress page shows a bar and hides the details",
            has_control(progress, "msctls_progress32", "")
            and has_control(progress, "Button", "Show &details")
            and not has_control(progress, "SysListView32", ""),
            progress,
        )
        if question:
            press(wine.env, question, key)
        if answer == "Cancel":
            # The progress page says so and waits to be closed.
            wait_until(lambda: question not in visible_windows(wine.env), 30)
            if wizard:
                press(wine.env, wizard, "Escape")
        else:
            starts_before = record.read_text("utf-8").count(exe_win) if record.is_file() else 0
            finish = wait_until(
                lambda: has_control(
                    setup_page(wine, dialog_probe, work, title), "Static", f"{PRODUCT} is installed"
                ),
                60,
            )
            page = setup_page(wine, dialog_probe, work, title)
            checks.check(
                "OK: the finish page offers to start the program, checked",
                finish and has_control(page, "Button", f"Start {PRODUCT}", checked=True)
                and has_control(page, "Button", "&Finish"),
                page,
            )
            if wizard:
                press(wine.env, wizard, "Return")
        try:
            status = setup_run.wait(60)
        except subprocess.TimeoutExpired:
            setup_run.kill()
            status = "none"
        if answer == "Cancel":
            checks.check("Cancel: setup reports that it did not install", status != 0, status)
            checks.check("Cancel: the launcher still runs", launcher.poll() is None)
            checks.check("Cancel: the install is untouched", marker.is_file())
        else:
            checks.check("OK: setup succeeds", status == 0, f"exit {status}")
            checks.check(
                "OK: the launcher was ended", wait_until(lambda: launcher.poll() is not None, 15)
            )
            checks.check("OK: the folder was replaced", not marker.exists())
            checks.check(
                "Finish starts the installed launcher again",
                wait_until(
                    lambda: record.read_text("utf-8").count(exe_win) > starts_before
                    and len(wine.processes("quorvantelios.exe")) == 1,
                    30,
                ),
                record.read_text("utf-8"),
            )
            # The next cases start their own.
            wine.run("taskkill", "/F", "/IM", "quorvantelios.exe")
            checks.check(
                "the launcher started by Finish ends",
                wait_until(lambda: not wine.processes("quorvantelios.exe"), 30),
            )

    launcher = wine.start(exe_win, env=standin_env)
    checks.check(
        "the launcher runs again",
        wait_until(lambda: len(wine.processes("quorvantelios.exe")) == 1, 30),
    )
    # After "Quit" the server keeps running, with the installed node.exe held open.
    server_up = prefix / "drive_c/server-up.txt"
    server = wine.start(
        install_win + r"\bin\node.exe",
        "-e",
        r"require('fs').writeFileSync('C:\\server-up.txt', 'up'); setInterval(() => {}, 1000)",
    )
    checks.check(
        "the installed node.exe runs", wait_until(server_up.is_file, 60) and server.poll() is None
    )

    # An install over the running launcher ends it and its server, replaces the whole folder
    # and starts the launcher again, hidden, as at login.
    (install_dir / "left-by-an-older-version.txt").write_text("old")
    record.unlink(missing_ok=True)
    status = wine.run(setup, "/S", env=standin_env)
    checks.check("setup /S over a running launcher succeeds", status == 0, f"exit {status}")
    checks.check(
        "the running launcher was ended", wait_until(lambda: launcher.poll() is not None, 15)
    )
    checks.check("its server was ended", wait_until(lambda: server.poll() is not None, 15))
    checks.check(
        "the silent update starts the launcher it ended again, hidden",
        wait_until(
            lambda: record.is_file()
            and record.read_text("utf-8").count(f'"{exe_win}" --hidden') == 1
            and len(wine.processes("quorvantelios.exe")) == 1,
            30,
        ),
        record.read_text("utf-8") if record.is_file() else "no start recorded",
    )
    installed = tree(install_dir) if install_dir.is_dir() else {}
    checks.check(
        "the folder was replaced whole",
        set(installed) == set(expected),
        sorted(set(installed) ^ set(expected)),
    )
    checks.check("no staging folder is left after the update", leftovers() == [], leftovers())

    # An update that cannot write its new files leaves the old install as it was: here a file
    # stands where the fresh folder would go.
    (install_dir / "still-the-old-install.txt").write_text("old")
    blocker = install_dir.parent / f"{PRODUCT}.new"
    blocker.write_text("in the way")
    status = wine.run(setup, "/S")
    installed = tree(install_dir) if install_dir.is_dir() else {}
    checks.check("a failed update reports failure", status != 0, f"exit {status}")
    checks.check(
        "a failed update keeps the old install whole",
        set(installed) == set(expected) | {"still-the-old-install.txt"},
        sorted(set(installed) ^ set(expected)),
    )
    blocker.unlink()
    (install_dir / "still-the-old-install.txt").unlink(missing_ok=True)

    # A folder that holds something else is refused before anything is written. (/D= must come
    # unquoted, so this folder has no blank.)
    other = prefix / "drive_c/OtherThings"
    other.mkdir(parents=True, exist_ok=True)
    (other / "notes.txt").write_text("mine")
    status = wine.run(setup, "/S", r"/D=C:\OtherThings")
    checks.check("setup refuses a folder of other files", status != 0, f"exit {status}")
    checks.check(
        "that folder is untouched", sorted(p.name for p in other.iterdir()) == ["notes.txt"]
    )
    checks.check("no staging folder beside it", not (other.parent / "OtherThings.new").exists())

    # Start at login: the shell's own Run-key code writes the value under the machine's key and,
    # as when that key refuses access on Windows, under the user's; each starts the installed
    # launcher with --hidden when the session starts.
    command = f'"{exe_win}" --hidden'
    for case, extra in (("machine's key", ()), ("user's key", ("--machine-refuses",))):
        status = wine.run(enable_autostart, exe_win, *extra)
        checks.check(f"start at login enabled under the {case}", status == 0, f"exit {status}")
    for key in RUN_KEYS:
        values = wine.reg_export(key, work / "run.reg") or {}
        checks.check(
            f"Run value under {key.split(chr(92))[0]} starts the installed launcher hidden",
            values.get(RUN_VALUE) == command,
            repr(values.get(RUN_VALUE)),
        )
    record.unlink(missing_ok=True)
    wine.run("wineboot", env=standin_env)
    checks.check(
        "wineboot starts the launcher with --hidden",
        wait_until(lambda: record.is_file() and record.read_text("utf-8").count(command) == 2, 30),
        record.read_text("utf-8") if record.is_file() else "no start recorded",
    )

    # The user's data, as the launcher leaves it.
    logs = local / IDENTIFIER / "logs"
    logs.mkdir(parents=True, exist_ok=True)
    for name in ("server-stdout.log", "server-stderr.log"):
        (logs / name).write_text("kept\n")
    web_data = local / IDENTIFIER / "EBWebView"
    web_data.mkdir(exist_ok=True)
    (web_data / "Local State").write_text("{}")

    # The silent uninstaller returns before it has finished: poll.
    began = time.monotonic()
    status = wine.run(install_win + r"\Uninstall.exe", "/S")
    gone = wait_until(lambda: not install_dir.exists(), 60)
    print(f"measured: uninstall took {time.monotonic() - began:.1f} s")
    checks.check("Uninstall.exe /S succeeds", status == 0, f"exit {status}")
    checks.check(
        "no program file is left", gone, sorted(tree(install_dir)) if install_dir.exists() else ""
    )
    checks.check(
        "the launchers started at login were ended",
        wait_until(lambda: not wine.processes("quorvantelios.exe"), 15),
    )
    checks.check("no shortcut is left", not shortcut.exists())
    checks.check(
        "no uninstall entry is left", wine.reg_export(UNINSTALL_KEY, work / "uninstall.reg") is None
    )
    for key in RUN_KEYS:
        values = wine.reg_export(key, work / "run-after.reg") or {}
        checks.check(
            f"no Run value under {key.split(chr(92))[0]}",
            RUN_VALUE not in values,
            values.get(RUN_VALUE),
        )
    checks.check(
        "the logs are kept",
        sorted(p.name for p in logs.iterdir()) == ["server-stderr.log", "server-stdout.log"],
    )
    checks.check("the web data is kept", (web_data / "Local State").is_file())


if __name__ == "__main__":
    sys.exit(main())
