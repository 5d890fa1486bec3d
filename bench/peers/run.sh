#!/usr/bin/env bash
# The launcher beside Chromium's app mode and a bare GTK + WebKitGTK window, on the example
# server, under Xvfb, in a network namespace of its own (bench/peers/peers.py says how it
# measures). Not part of the tests.
#   bench/peers/run.sh [--server PATH/server.js --paint RRGGBB:TOLERANCE:PIXELS...]
#                      [--rounds N] [--launcher NAME=INSTALL_DIR[:VAR=VALUE,...]]... [peers.py args]
# --server runs every peer on another application (a Next.js standalone build's server.js, say):
# the launcher's install folder gets that server's folder as its server/, and --paint (repeated)
# names the colours that only that application's painted page shows.
# Builds the launcher, the bare window and the paint probe in the release preset's folder (or in
# the configured build folder QV_BENCH_BUILD), lays out the launcher's install folder in
# <build>/bench-peers/install (peer "launcher"), and installs Debian's chromium package when it
# is missing (needs root or sudo). Run it when the machine is quiet; the interleaved rounds keep
# the ratios fair when it is not.
set -euo pipefail
cd "$(dirname "$0")/../.."
root="$PWD"
build="${QV_BENCH_BUILD:-$root/build/release}"

as_root() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }
if ! command -v chromium >/dev/null; then
  as_root apt-get update
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends chromium
fi

[ -f "$build/build.ninja" ] || cmake --preset release  # only the default folder is made here
ninja -C "$build" -j "${QV_BENCH_JOBS:-3}" \
  quorvantelios qv_shell_gtk_web_extension qv_bench_bare_webview qv_bench_paint_probe
install_dir="$build/bench-peers/install"
rm -rf "$install_dir"
cmake --install "$build" --prefix "$install_dir" >/dev/null

server="$root/examples/server/server.js"
args=()
while (($#)); do
  if [ "$1" = --server ] && (($# > 1)); then
    server="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"
    shift 2
  else
    args+=("$1")
    shift
  fi
done
if [ "$server" != "$root/examples/server/server.js" ]; then
  if [ "$(basename "$server")" != server.js ] || [ ! -f "$server" ]; then
    echo "run.sh: --server must name an existing file called server.js (the launcher starts" \
      "server/server.js of its install folder)" >&2
    exit 2
  fi
  rm -rf "$install_dir/server"
  cp -a "$(dirname "$server")" "$install_dir/server"
fi

exec tests/support/in_private_network.sh \
  python3 tests/gtk/xvfb_session.py --screen 1600x1000x24 --tray --dbus -- \
  python3 bench/peers/peers.py \
    --probe "$build/bench/peers/qv_bench_paint_probe" \
    --bare "$build/bench/peers/qv_bench_bare_webview" \
    --server "$server" \
    --artifacts "$build/bench-peers/screenshots" \
    --launcher "launcher=$install_dir" "${args[@]}"
