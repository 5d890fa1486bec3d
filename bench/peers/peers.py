#!/usr/bin/env python3
"""Start to painted, and memory, of the launcher beside its peers, on the same example server.

    peers.py --probe PATH --bare PATH --server PATH/server.js --launcher NAME=INSTALL_DIR...
             [--chromium PATH] [--rounds 7] [--settle 2] [--artifacts DIR]

Run it inside an X session of its own, in a network namespace of its own (bench/peers/run.sh
does both). The peers:
  launcher NAME   INSTALL_DIR/quorvantelios, which starts the server itself (INSTALL_DIR/server/
                  server.js, the example server) and shows its page; several builds may be given
  chromium        a script's way: start the server, poll its port every 10 ms until it accepts,
                  then `chromium --app=http://127.0.0.1:3000 --user-data-dir=<new temp folder>`
  bare            the same script with a bare GTK + WebKitGTK window (qv_bench_bare_webview)

Start: the moment the peer's first process is started (for the script peers, the server's).
Painted, measured the same way for all: a probe of ours (qv_bench_paint_probe) grabs the whole
X screen every 10 ms and stops at the first grab that shows the dashboard of the example server
with its text: its panel colour, its table head colour, its button colour and its text colour,
each in enough pixels that only the painted page (not the launcher's start page, not an error
page) can show them. The time is that grab's start.
Memory: SETTLE seconds after painted, the summed PSS (/proc/PID/smaps_rollup) of the
window program and every process below it, the server (node) left out for all peers; and their
summed USS (pages no other process maps). PSS divides a shared page among all the processes
on the machine that map it, and a library page that only the peer maps counts to its USS: both
read lower for the WebKit peers while other programs on the machine run WebKitGTK too (on a
shared machine the same peer's figures may then fall into two groups). Chromium's own
processes share much among themselves, which its PSS counts once and its USS not at all.
Rounds: one warm-up round (not counted, it fills the page cache for all alike), then ROUNDS
rounds; every round runs each peer once, the order turning by one each round, each run with a
new home folder (new profile, new web data, new caches). Prints each run, then per peer the
medians and the ratios to Chromium.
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
PAINTED_RULES = ["111c33:2:15000", "16223d:2:4000", "6366f1:4:400", "e2e8f0:12:400"]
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
        self.spawn([shutil.which("node"), self.args.server], server_env,
                   cwd=os.path.dirname(self.args.server))
        deadline = time.monotonic() + 30
        while not port_accepts():
            if time.monotonic() > deadline:
                raise RuntimeError("the example server did not accept within 30 s")
            time.sleep(0.01)
        if kind == "chromium":
            argv = [self.args.chromium, f"--app={URL}",
                    f"--user-data-dir={os.path.join(self.root, 'chromium-profile')}",
                    "--no-first-run", "--no-default-browser-check", "--password-store=basic",
                    f"--window-size={WINDOW[0]},{WINDOW[1]}", "--window-position=160,100"]
            if os.geteuid() == 0:
                argv.append("--no-sandbox")  # Chromium refuses to run as root otherwise
        else:
            argv = [self.args.bare, URL]
        self.window_pid = self.spawn(argv, env).pid

    def measure_memory(self):
        procs = tree(self.window_pid)
        counted = {pid: name for pid, name in procs.items() if name not in ("node", "nodejs")}
        sizes = [memory_kib(pid) for pid in counted]
        return sum(p for p, _ in sizes), sum(u for _, u in sizes), len(counted)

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
    probe = subprocess.Popen([args.probe, "--timeout", str(PAINT_TIMEOUT_S), *PAINTED_RULES],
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
        pss, uss, count = run.measure_memory()
        if screenshot:
            subprocess.run(["import", "-window", "root", screenshot], check=False)
        return painted_ms, pss / 1024.0, uss / 1024.0, count
    finally:
        if probe.poll() is None:
            probe.kill()
            probe.wait()
        run.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--probe", required=True)
    parser.add_argument("--bare", required=True)
    parser.add_argument("--server", required=True, help="the example server's server.js")
    parser.add_argument("--launcher", action="append", default=[], metavar="NAME=INSTALL_DIR",
                        help="a launcher install folder; NAME=DIR:VAR=VALUE,... adds variables")
    parser.add_argument("--chromium", default=shutil.which("chromium"))
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--settle", type=float, default=2.0)
    parser.add_argument("--artifacts", help="a screenshot of each peer's last run goes here")
    args = parser.parse_args()
    args.server = os.path.abspath(args.server)
    if not args.launcher:
        parser.error("no --launcher given")
    if not args.chromium:
        parser.error("chromium is not installed")

    peers = []
    for given in args.launcher:
        name, _, rest = given.partition("=")
        folder, _, variables = rest.partition(":")
        env = dict(v.split("=", 1) for v in variables.split(",") if v)
        peers.append({"name": name, "kind": "launcher", "dir": os.path.abspath(folder), "env": env})
    peers.append({"name": "chromium", "kind": "chromium"})
    peers.append({"name": "bare", "kind": "bare"})
    if args.artifacts:
        os.makedirs(args.artifacts, exist_ok=True)

    samples = {p["name"]: [] for p in peers}
    for round_no in range(args.rounds + 1):
        order = peers[round_no % len(peers):] + peers[:round_no % len(peers)]
        for peer in order:
            last = round_no == args.rounds and args.artifacts
            shot = os.path.join(args.artifacts, f"{peer['name']}.png") if last else None
            sample = one_run(peer, args, shot)
            label = "warm-up" if round_no == 0 else f"round {round_no}"
            print(f"{label:8} {peer['name']:12} painted {sample[0]:7.0f} ms  "
                  f"PSS {sample[1]:6.1f} MiB  USS {sample[2]:6.1f} MiB  in {sample[3]} processes",
                  flush=True)
            if round_no > 0:
                samples[peer["name"]].append(sample)

    def medians(name):
        return [statistics.median(run[i] for run in samples[name]) for i in range(4)]

    base = medians("chromium")
    print(f"\nmedians of {args.rounds} interleaved rounds: start to painted; summed PSS and USS "
          "of the window's processes, the server left out; ratios to Chromium")
    for peer in peers:
        ms, pss, uss, count = medians(peer["name"])
        print(f"{peer['name']:12} {ms:7.0f} ms  PSS {pss:6.1f} MiB  USS {uss:6.1f} MiB  "
              f"{count:2.0f} processes   time {ms / base[0]:.2f}  PSS {pss / base[1]:.2f}  "
              f"USS {uss / base[2]:.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
