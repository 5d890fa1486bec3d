#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing the launcher need.
# Safe to run again: apt-get skips what is there. Needs root (or sudo).
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git clang clang-format clang-tidy
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libbrotli-dev nlohmann-json3-dev libfmt-dev libsqlite3-dev
  libclang-rt-14-dev
  nodejs
  xvfb trayer xdotool imagemagick x11-utils iproute2 util-linux
  at-spi2-core python3-pyatspi dbus dbus-x11 python3
  python3-gi gir1.2-glib-2.0
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
