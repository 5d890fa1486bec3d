#!/usr/bin/env bash
# Sets up what is missing, builds the launcher (release preset), lays out an install folder in
# ./install and starts the launcher from it.
#
#   tools/run.sh [--hidden]
#
# With a display ($DISPLAY set) the launcher just runs there until you choose "Quit" in its tray
# menu. Without one, a private X server with a tray host is brought up, the launcher is started,
# a screenshot is taken once the server's page shows (install/screenshot.png), and the launcher
# is ended through its tray menu's "Quit".
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
install_dir=$root/install

tools/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "${QV_JOBS:-$(nproc)}" --target quorvantelios qv_shell_gtk_web_extension
rm -rf "$install_dir"
cmake --install build/release --prefix "$install_dir" >/dev/null
# The launcher takes install/bin/node before a "node" on PATH; link the system's if there is one.
if node_path=$(command -v node); then
  mkdir -p "$install_dir/bin"
  ln -sf "$node_path" "$install_dir/bin/node"
fi
echo "Installed into $install_dir"

if [ -n "${DISPLAY:-}" ]; then
  exec "$install_dir/quorvantelios" "$@"
fi

echo "No display: starting a private X server with a tray host."
exec /usr/bin/python3 tests/gtk/xvfb_session.py --tray --dbus --no-private-xdg -- \
  /usr/bin/python3 tests/launcher/e2e/demo.py "$install_dir" "$install_dir/screenshot.png" "$@"
