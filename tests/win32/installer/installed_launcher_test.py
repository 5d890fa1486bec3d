#!/usr/bin/env python3
"""The installed launcher itself under Wine: the package made from `cmake --install` of this
build (the real quorvantelios.exe, the example server, the real node.exe) is installed silently
for a user named "Zoë Shah"; the program started from the Start-menu shortcut's target starts
the installed node.exe with the installed server, whose page then answers on 127.0.0.1:3000,
is where the launcher sends the web view (the stand-in engine's record shows the page fetched)
and whose logs go to the user's LocalAppData; start at login, turned on by the shell's own Run-key
code, starts it hidden through wineboot; a silent uninstall ends the launcher and its server,
removes the program and the Run value and keeps the logs.

Usage, inside a network namespace of its own, tests/gtk/xvfb_session.py and
tests/win32/wine_desktop.py (which give DISPLAY, WINEPREFIX and a virtual desktop):
    installed_launcher_test.py --build DIR --enable-autostart EXE --version X.Y.Z --work DIR
"""
import argparse
import http.client
import os
import pathlib
import shutil
import subprocess
import sys
import time

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
sys.path.insert(0, str(HERE.parent / "e2e"))
import installer_test as common  # noqa: E402
import standin_record  # noqa: E402

SERVER_PAGE_TEXT = "Quorvantelios Traders Pvt. Ltd."
SERVER_ORIGIN = "http://127.0.0.1:3000"


def server_page_bytes():
    """The bytes of http://127.0.0.1:3000/ when it answers 200, else None."""
    try:
        connection = http.client.HTTPConnection("127.0.0.1", 3000, timeout=5)
        connection.request("GET", "/")
        response = connection.getresponse()
        body = response.read()
        connection.close()
        return body if response.status == 200 else None
    except OSError:
        return None


def server_page():
    """The text of http://127.0.0.1:3000/ when it answers 200, else None."""
    body = server_page_bytes()
    return None if body is None else body.decode("utf-8", "replace")


def fetched_server_page(entry):
    return entry.get("event") == "fetch" and entry.get("uri", "").startswith(SERVER_ORIGIN)


def loaded_server_page(entry):
    return (
        entry.get("event") == "navigation_completed"
        and entry.get("uri", "").startswith(SERVER_ORIGIN)
        and bool(entry.get("success"))
    )


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True, type=pathlib.Path)
    parser.add_argument("--enable-autostart", required=True, type=pathlib.Path)
    parser.add_argument("--version", required=True)
    parser.add_argument("--work", required=True, type=pathlib.Path)
    args = parser.parse_args()
    if not os.environ.get("WINEPREFIX") or not os.environ.get("DISPLAY"):
        sys.exit("installed_launcher_test.py: run it inside xvfb_session.py and wine_desktop.py")
    if server_page() is not None:
        sys.exit("installed_launcher_test.py: port 3000 is taken; run it in a network namespace")
    work = args.work.resolve()
    work.mkdir(parents=True, exist_ok=True)
    checks = common.Checks()

    stage = work / "stage"
    shutil.rmtree(stage, ignore_errors=True)
    subprocess.run(
        ["cmake", "--install", args.build, "--prefix", stage],
        check=True,
        stdin=subprocess.DEVNULL,
        stdout=subprocess.DEVNULL,
        env={k: v for k, v in os.environ.items() if k != "WINEPREFIX"},
    )
    setup = work / f"{common.PRODUCT}-{args.version}-setup.exe"
    subprocess.run(
        [common.ROOT / "packaging/windows/make-installer.sh", stage, args.version, setup],
        check=True,
        stdin=subprocess.DEVNULL,
        env={**os.environ, "QV_NSIS_COMPRESSOR": "zlib"},
    )

    prefix = pathlib.Path(os.environ["WINEPREFIX"])
    wine = common.Wine(prefix, work / "wine.log")
    try:
        run_cases(checks, wine, prefix, setup, args.enable_autostart, work)
    finally:
        wine.server("-k")
    print(f"installed launcher: {checks.passed} passed, {checks.failed} failed")
    return 1 if checks.failed else 0


def run_cases(checks, wine, prefix, setup, enable_autostart, work):
    user = common.USER
    profile = prefix / "drive_c/users" / user
    local = profile / "AppData/Local"
    install_dir = local / "Programs" / common.PRODUCT
    install_win = rf"C:\users\{user}\AppData\Local\Programs\{common.PRODUCT}"
    shortcut = (
        profile / "AppData/Roaming/Microsoft/Windows/Start Menu/Programs" / f"{common.PRODUCT}.lnk"
    )
    logs = local / common.IDENTIFIER / "logs"
    shutil.rmtree(logs, ignore_errors=True)

    status = wine.run(setup, "/S")
    checks.check("setup /S succeeds", status == 0, f"exit {status}")
    target = None
    if checks.check("Start-menu shortcut exists", shortcut.is_file()):
        target = common.shortcut_fields(shortcut.read_bytes())[0]
    checks.check(
        "the shortcut targets the installed launcher",
        target == install_win + r"\quorvantelios.exe",
        repr(target),
    )

    # The launcher from the shortcut's target: the installed node.exe runs the installed server,
    # and the web view (the stand-in engine, which records what it is asked) is sent to its page.
    record = work / "engine-record.jsonl"
    record.unlink(missing_ok=True)
    launcher = wine.start(
        target or install_win + r"\quorvantelios.exe",
        env={**wine.env, "QV_STANDIN_RECORD": "Z:" + str(record).replace("/", "\\")},
    )
    page = common.wait_until(server_page, 90) and server_page()
    checks.check(
        "the installed launcher's server serves its page on 127.0.0.1:3000",
        bool(page) and SERVER_PAGE_TEXT in page,
        (page or "no answer")[:200],
    )
    fetched = common.wait_until(lambda: standin_record.find(record, fetched_server_page), 60) and (
        standin_record.find(record, fetched_server_page)
    )
    expected = server_page_bytes()
    checks.check(
        "the web view fetched the server's page: status 200, the bytes the server sends",
        bool(fetched)
        and fetched.get("status") == 200
        and expected is not None
        and fetched.get("length") == len(expected)
        and fetched.get("text", "").encode("utf-8") == expected,
        f"{ {k: v for k, v in (fetched or {}).items() if k != 'text'} } against "
        f"{None if expected is None else len(expected)} bytes",
    )
    checks.check(
        "the server's page loaded in the web view",
        bool(common.wait_until(lambda: standin_record.find(record, loaded_server_page), 30)),
        [
            e
            for e in standin_record.read(record)
            if e.get("event") in ("navigate", "fetch", "navigation_completed")
        ],
    )
    checks.check("the launcher keeps running", launcher.poll() is None)
    servers = [
        pathlib.Path(f"/proc/{pid}/cmdline").read_bytes().decode("utf-8", "replace")
        for pid in wine.processes("node.exe")
    ]
    checks.check(
        "the server runs on the installed node.exe with the installed server.js",
        any(
            (install_win + r"\bin\node.exe").lower() in line.lower()
            and (install_win + r"\server\server.js").lower() in line.lower()
            for line in servers
        ),
        servers,
    )
    checks.check(
        "the server's logs go to the user's LocalAppData",
        (logs / "server-stdout.log").is_file() and (logs / "server-stderr.log").is_file(),
    )

    # Start at login: the shell's own Run-key code turns it on, and the next session start
    # (wineboot) runs the installed launcher hidden, which starts the server again.
    launcher.kill()
    launcher.wait(15)
    wine.run("taskkill", "/F", "/IM", "node.exe")
    checks.check(
        "the first launcher's server is gone",
        common.wait_until(lambda: not wine.processes("node.exe") and server_page() is None, 30),
    )
    status = wine.run(enable_autostart, install_win + r"\quorvantelios.exe")
    checks.check("start at login enabled", status == 0, f"exit {status}")
    wine.run("wineboot")
    page = common.wait_until(server_page, 90) and server_page()
    checks.check(
        "after wineboot the launcher started at login serves the page",
        bool(page) and SERVER_PAGE_TEXT in page,
        (page or "no answer")[:200],
    )
    started = [
        pathlib.Path(f"/proc/{pid}/cmdline").read_bytes().decode("utf-8", "replace")
        for pid in wine.processes("quorvantelios.exe")
    ]
    checks.check(
        "the launcher started at login runs hidden",
        any(line.rstrip("\0").endswith("--hidden") for line in started),
        started,
    )

    # The silent uninstaller ends the launcher and its server, then removes the program.
    status = wine.run(install_win + r"\Uninstall.exe", "/S")
    checks.check("Uninstall.exe /S succeeds", status == 0, f"exit {status}")
    checks.check("no program file is left", common.wait_until(lambda: not install_dir.exists(), 60))
    checks.check(
        "the launcher was ended",
        common.wait_until(lambda: not wine.processes("quorvantelios.exe"), 15),
    )
    checks.check(
        "no Run value is left",
        all(
            common.RUN_VALUE not in (wine.reg_export(key, prefix / "run.reg") or {})
            for key in common.RUN_KEYS
        ),
    )
    checks.check(
        "its server was ended",
        common.wait_until(lambda: not wine.processes("node.exe") and server_page() is None, 15),
    )
    checks.check("no shortcut is left", not shortcut.exists())
    checks.check("the logs are kept", (logs / "server-stdout.log").is_file())


if __name__ == "__main__":
    sys.exit(main())
