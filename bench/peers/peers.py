#!/usr/bin/env python3
"""Start to painted, and memory, of the launcher beside its peers, on the same server.

    peers.py --probe PATH --bare PATH --server PATH/server.js --launcher NAME=INSTALL_DIR...
             [--paint RRGGBB:TOLERANCE:PIXELS]... [--chromium PATH] [--rounds 7] [--settle 2]
             [--artifacts DIR]

Run it inside an X session of its own, in a network namespace of its own (bench/peers/run.sh
does both). The peers:
  launcher NAME     INSTALL_DIR/quorvantelios, which starts the server itself (INSTALL_DIR/
                    server/server.js) and shows its page; several builds may be given
  chromium          a script's way: start the server (--server), poll its port every 10 ms
                    until it accepts, then `chromium --app=http://127.0.0.1:3000
                    --user-data-dir=<new temp folder>` with the flags of a plain start
  chromium-lean     the same, started as a careful user starts an app window on a machine
                    without a GPU: --disable-gpu, no extensions, no component updates, no
                    background networking, no sync, no default apps
  bare-launcher     the same script with a bare GTK + WebKitGTK window (qv_bench_bare_webview)
                    that draws as the launcher's window does: the launcher's own cost is its
                    ratio to this one
  bare-nocomposite  the bare window with the engine's own settings and compositing disabled
                    (WEBKIT_DISABLE_COMPOSITING_MODE=1), the fastest WebKitGTK window here

Start: the moment the peer's first process is started (for the script peers, the server's).
Painted, measured the same way for all: a probe of ours (qv_bench_paint_probe) grabs the whole
X screen every 10 ms and stops at the first grab that shows the server's page with its text:
every --paint colour in enough pixels that only the painted page (not the launcher's start page,
not an error page) can show them (the defaults are the example server's dashboard: its panel,
table head, button and text colours). The time is that grab's start.
Memory, SETTLE seconds after painted, of the window program and every process below it, the
server's process tree left out for all peers by the server's pid, whatever it calls itself (for
the launcher: its child that is, or is an ancestor of, the process listening on port 3000):
  unique  the distinct physical pages that the processes map, each page counted once however
          many of them map it (page frame numbers from /proc/PID/pagemap, which only root may
          read): what the peer holds in memory, and unmoved by what else runs on the machine
  PSS     summed proportional set sizes (/proc/PID/smaps_rollup): a shared page is divided among
          every process on the machine that maps it, so it reads lower while other programs map
          the same libraries (the same build read 131 and 182 MiB in one run)
  USS     summed pages that no other process maps: Chromium's processes share much among
          themselves, which counts to none of them
Rounds: one warm-up round (not counted, it fills the page cache for all alike), then ROUNDS
rounds; every round runs each peer once, the order turning by one each round, each run with a
new home folder (new profile, new web data, new caches). Prints each run, then per peer the
medians, then each launcher's ratios to every Chromium and bare form taken round by round
(the median of the rounds' ratios and their range), which keeps a slow round from skewing them.
"""

import argparse
import os
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time
import uuid

TAG_VAR = "QV_PEER_TAG"
PORT = 3000
URL = f"http://127.0.0.1:{PORT}"
WINDOW = (1280, 800)
# What only the example server's dashboard shows, painted with its text (RRGGBB:tolerance:pixels):
# the header, nav and table panels; the table head; the "+ New invoice" button; the text.
# Counts are of every fourth pixel (paint_probe.cpp).
EXAMPLE_PAINT_RULES = ["111c33:2:15000", "16223d:2:4000", "6366f1:4:400", "e2e8f0:12:400"]
PAGE_SIZE = os.sysconf("SC_PAGE_SIZE")
PFN_MASK = (1 << 55) - 1
PAGE_PRESENT = 1 << 63
CHROMIUM_LEAN_FLAGS = ["--disable-gpu", "--disable-extensions", "--disable-component-update",
                       "--disable-background-networking", "--disable-sync", "--disable-default-apps"]
PAINT_TIMEOUT_S = 60


def port_accepts():
    try:
        with socket.create_connection(("127.0.0.1", PORT), timeout=0.2):
            return True
    except OSError:
        return False


def processes():
    """{pid: (ppid, name)} of every process now."""
    out = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        name = stat[stat.find("(") + 1:stat.rfind(")")]
        fields = stat[stat.rfind(")") + 2:].split()
        out[int(entry)] = (int(fields[1]), name)
    return out


def tree(root):
    table = processes()
    found = {root}
    grew = True
    while grew:
        grew = False
        for pid, (ppid, _) in table.items():
            if ppid in found and pid not in found:
                found.add(pid)
                grew = True
    return {pid: table[pid][1] for pid in found if pid in table}


def memory_kib(pid):
    """(PSS, USS) of one process: its proportional share of what it maps, and what only it maps."""
    pss = uss = 0
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                key, _, rest = line.partition(":")
                if key == "Pss":
                    pss = int(rest.split()[0])
                elif key in ("Private_Clean", "Private_Dirty"):
                    uss += int(rest.split()[0])
    except OSError:
        pass
    return pss, uss


def unique_pages(pids):
    """The distinct physical pages that the processes map, each counted once, or None when the
    page frame numbers cannot be read (they read as 0 unless the reader is root)."""
    frames = set()
    seen_present = False
    for pid in pids:
        try:
            with open(f"/proc/{pid}/smaps") as smaps, open(f"/proc/{pid}/pagemap", "rb") as pagemap:
                span = None
                for line in smaps:
                    head = line.split(None, 1)[0]
                    if "-" in head and not head.endswith(":"):
                        low, high = (int(x, 16) for x in head.split("-"))
                        span = (low, high)
                    elif head == "Rss:" and span and int(line.split()[1]) > 0:
                        # Only the spans that hold pages: reserved address space is read past.
                        low, high = span
                        pagemap.seek(low // PAGE_SIZE * 8)
                        entries = memoryview(pagemap.read((high - low) // PAGE_SIZE * 8)).cast("Q")
                        for entry in entries:
                            if entry & PAGE_PRESENT:
                                seen_present = True
                                frames.add(entry & PFN_MASK)
        except OSError:
            continue  # the process ended meanwhile
    if seen_present and frames == {0}:
        return None
    return len(frames) * PAGE_SIZE


def port_listener_inodes():
    inodes = set()
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            with open(table) as f:
                next(f)
                for line in f:
                    fields = line.split()
                    port = int(fields[1].rsplit(":", 1)[1], 16)
                    if port == PORT and fields[3] == "0A":  # LISTEN
                        inodes.add(fields[9])
        except OSError:
            continue
    return inodes


def port_listeners():
    """The pids of the processes that hold a socket listening on the port."""
    wanted = {f"socket:[{inode}]" for inode in port_listener_inodes()}
    pids = set()
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            for fd in os.listdir(f"/proc/{entry}/fd"):
                if os.readlink(f"/proc/{entry}/fd/{fd}") in wanted:
                    pids.add(int(entry))
                    break
        except OSError:
            continue
    return pids


def server_root(window_pid):
    """The window program's child that is, or is an ancestor of, the port's listener: the
    server that the launcher started, whatever name it gives itself."""
    table = processes()
    for pid in port_listeners():
        while pid in table and table[pid][0] not in (window_pid, 0, 1):
            pid = table[pid][0]
        if pid in table and table[pid][0] == window_pid:
            return pid
    return None


def tagged(tag):
    needle = f"{TAG_VAR}={tag}".encode()
    pids = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/environ", "rb") as f:
                if needle in f.read().split(b"\0"):
                    pids.append(int(entry))
        except OSError:
            continue
    return pids


class PeerRun:
    """One start of one peer, in a new home folder; ends everything it started."""

    def __init__(self, peer, args):
        self.peer = peer
        self.args = args
        self.tag = uuid.uuid4().hex
        self.root = tempfile.mkdtemp(prefix=f"qv-peer-{peer['name']}-")
        self.groups = []
        self.window_pid = None
        self.server_pid = None

    def env(self):
        home = os.path.join(self.root, "home")
        env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_")}
        env.update({
            TAG_VAR: self.tag,
            "HOME": home,
            "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_RUNTIME_DIR": os.path.join(self.root, "runtime"),
        })
        for var in ("XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"):
            os.makedirs(env[var], mode=0o700, exist_ok=True)
        env.update(self.peer.get("env", {}))
        return env

    def spawn(self, argv, env, cwd=None, quiet=True):
        out = subprocess.DEVNULL if quiet else None
        proc = subprocess.Popen(argv, env=env, cwd=cwd or self.root, stdin=subprocess.DEVNULL,
                                stdout=out, stderr=out, start_new_session=True)
        self.groups.append(proc)
        return proc

    def start(self):
        env = self.env()
        kind = self.peer["kind"]
        if kind == "launcher":
            self.window_pid = self.spawn([os.path.join(self.peer["dir"], "quorvantelios")], env).pid
            return
        server_env = dict(env, PORT=str(PORT), HOSTNAME="127.0.0.1", NODE_ENV="production")
        self.server_pid = self.spawn([shutil.which("node"), self.args.server], server_env,
                                     cwd=os.path.dirname(self.args.server)).pid
        deadline = time.monotonic() + 30
        while not port_accepts():
            if time.monotonic() > deadline:
                raise RuntimeError("the example server did not accept within 30 s")
            time.sleep(0.01)
        if kind == "chromium":
            argv = [self.args.chromium, f"--app={URL}",
                    f"--user-data-dir={os.path.join(self.root, 'chromium-profile')}",
                    "--no-first-run", "--no-default-browser-check", "--password-store=basic",
                    f"--window-size={WINDOW[0]},{WINDOW[1]}", "--window-position=160,100",
                    *self.peer.get("flags", [])]
            if os.geteuid() == 0:
                argv.append("--no-sandbox")  # Chromium refuses to run as root otherwise
        else:
            argv = [self.args.bare, "--rendering", self.peer["rendering"], URL]
        self.window_pid = self.spawn(argv, env).pid

    def measure_memory(self):
        """(unique bytes or None, PSS KiB, USS KiB, processes) of the window's tree, less the
        server's tree."""
        server = self.server_pid
        if self.peer["kind"] == "launcher":
            server = server_root(self.window_pid)
            if server is None:
                raise RuntimeError(f"{self.peer['name']}: no child of it listens on {PORT}")
        counted = set(tree(self.window_pid)) - set(tree(server))
        sizes = [memory_kib(pid) for pid in counted]
        return (unique_pages(counted), sum(p for p, _ in sizes), sum(u for _, u in sizes),
                len(counted))

    def stop(self):
        for proc in self.groups:
            try:
                os.killpg(proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        for proc in self.groups:
            proc.wait()
        deadline = time.monotonic() + 20
        while True:
            left = tagged(self.tag)
            if not left and not port_accepts():
                break
            for pid in left:
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
            if time.monotonic() > deadline:
                raise RuntimeError(f"{self.peer['name']}: processes outlived the run: {left}")
            time.sleep(0.05)
        shutil.rmtree(self.root, ignore_errors=True)


def one_run(peer, args, screenshot=None):
    if port_accepts():
        raise RuntimeError("port 3000 is taken before the run")
    probe = subprocess.Popen([args.probe, "--timeout", str(PAINT_TIMEOUT_S), *args.paint],
                             stdout=subprocess.PIPE, text=True)
    run = PeerRun(peer, args)
    try:
        if probe.stdout.readline().strip() != "ready":
            raise RuntimeError("the paint probe did not get ready")
        started = time.monotonic_ns()
        run.start()
        line = probe.stdout.readline().split()
        if probe.wait() != 0 or len(line) != 2 or line[0] != "painted":
            raise RuntimeError(f"{peer['name']}: the page was not painted within "
                               f"{PAINT_TIMEOUT_S} s")
        painted_ms = (int(line[1]) - started) / 1e6
        time.sleep(args.settle)
        unique, pss, uss, count = run.measure_memory()
        if screenshot:
            subprocess.run(["import", "-window", "root", screenshot], check=False)
        unique_mib = None if unique is None else unique / 2**20
        return painted_ms, unique_mib, pss / 1024.0, uss / 1024.0, count
    finally:
        if probe.poll() is None:
            probe.kill()
            probe.wait()
        run.stop()


METRICS = ("time", "unique", "PSS", "USS")


def spread(values):
    """'median [min-max]' of the values that are known."""
    known = [v for v in values if v is not None]
    if not known:
        return "n/a"
    return f"{statistics.median(known):.2f} [{min(known):.2f}\u2013{max(known):.2f}]"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--probe", required=True)
    parser.add_argument("--bare", required=True)
    parser.add_argument("--server", required=True,
                        help="the server.js that the script peers start (the launcher peers "
                        "start the one in their install folder)")
    parser.add_argument("--paint", action="append", metavar="RRGGBB:TOLERANCE:PIXELS",
                        help="a colour that only the server's painted page shows (repeat); "
                        "default: the example server's")
    parser.add_argument("--launcher", action="append", default=[], metavar="NAME=INSTALL_DIR",
                        help="a launcher install folder; NAME=DIR:VAR=VALUE,... adds variables")
    parser.add_argument("--chromium", default=shutil.which("chromium"))
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--settle", type=float, default=2.0)
    parser.add_argument("--artifacts", help="a screenshot of each peer's last run goes here")
    args = parser.parse_args()
    args.server = os.path.abspath(args.server)
    args.paint = args.paint or EXAMPLE_PAINT_RULES
    if not args.launcher:
        parser.error("no --launcher given")
    if not args.chromium:
        parser.error("chromium is not installed")

    launchers = []
    for given in args.launcher:
        name, _, rest = given.partition("=")
        folder, _, variables = rest.partition(":")
        env = dict(v.split("=", 1) for v in variables.split(",") if v)
        launchers.append({"name": name, "kind": "launcher", "dir": os.path.abspath(folder),
                          "env": env})
    references = [
        {"name": "chromium", "kind": "chromium"},
        {"name": "chromium-lean", "kind": "chromium", "flags": CHROMIUM_LEAN_FLAGS},
        {"name": "bare-launcher", "kind": "bare", "rendering": "launcher"},
        {"name": "bare-nocomposite", "kind": "bare", "rendering": "engine-default",
         "env": {"WEBKIT_DISABLE_COMPOSITING_MODE": "1"}},
    ]
    peers = launchers + references
    if args.artifacts:
        os.makedirs(args.artifacts, exist_ok=True)

    rounds = []  # one {peer name: sample} a counted round
    for round_no in range(args.rounds + 1):
        order = peers[round_no % len(peers):] + peers[:round_no % len(peers)]
        this_round = {}
        for peer in order:
            last = round_no == args.rounds and args.artifacts
            shot = os.path.join(args.artifacts, f"{peer['name']}.png") if last else None
            sample = one_run(peer, args, shot)
            label = "warm-up" if round_no == 0 else f"round {round_no}"
            unique = "n/a" if sample[1] is None else f"{sample[1]:6.1f} MiB"
            print(f"{label:8} {peer['name']:16} painted {sample[0]:7.0f} ms  unique {unique}  "
                  f"PSS {sample[2]:6.1f} MiB  USS {sample[3]:6.1f} MiB  in {sample[4]} processes",
                  flush=True)
            this_round[peer["name"]] = sample
        if round_no > 0:
            rounds.append(this_round)

    def median_of(name, i):
        known = [r[name][i] for r in rounds if r[name][i] is not None]
        return statistics.median(known) if known else None

    def mib(value):
        return "   n/a    " if value is None else f"{value:6.1f} MiB"

    print(f"\nmedians of {args.rounds} interleaved rounds: start to painted; the unique pages, "
          "summed PSS and summed USS of the window's processes, the server's tree left out")
    for peer in peers:
        name = peer["name"]
        print(f"{name:16} {median_of(name, 0):7.0f} ms  unique {mib(median_of(name, 1))}  "
              f"PSS {mib(median_of(name, 2))}  USS {mib(median_of(name, 3))}  "
              f"{median_of(name, 4):2.0f} processes")

    print("\nratios of each round, median [min\u2013max] over the rounds")
    for launcher in launchers:
        for reference in references:
            parts = []
            for i, metric in enumerate(METRICS):
                ratios = []
                for r in rounds:
                    mine, theirs = r[launcher["name"]][i], r[reference["name"]][i]
                    ratios.append(None if mine is None or not theirs else mine / theirs)
                parts.append(f"{metric} {spread(ratios)}")
            print(f"{launcher['name']} / {reference['name']:16} " + "  ".join(parts))
    return 0


if __name__ == "__main__":
    sys.exit(main())
