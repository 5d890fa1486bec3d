#!/usr/bin/env bash
# Cross-builds every layer and its tests for 64-bit Windows with mingw-w64 and runs the tests
# under Wine, in a Wine prefix of the build folder's own. Installs what is missing; brotli, which
# Debian ships for Linux only, is built from Debian's source package.
# Usage: tools/test-windows.sh [build folder]   (default: build/win)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(mkdir -p "${1:-$root/build/win}" && cd "${1:-$root/build/win}" && pwd)"
jobs="$(( $(nproc) < 4 ? $(nproc) : 4 ))"
SECONDS=0
phase() { echo "test-windows: $1 done after ${SECONDS} s"; }

missing=()
# The 64-bit compiler with the POSIX thread model brings its binutils (windres) and headers.
command -v x86_64-w64-mingw32-g++-posix >/dev/null || missing+=(g++-mingw-w64-x86-64-posix)
command -v wine >/dev/null || missing+=(wine wine64)
[[ -f /usr/src/googletest/CMakeLists.txt ]] || missing+=(googletest)
command -v cmake >/dev/null || missing+=(cmake)
command -v ninja >/dev/null || missing+=(ninja-build)
[[ -f /usr/include/nlohmann/json.hpp ]] || missing+=(nlohmann-json3-dev)
command -v dpkg-source >/dev/null || missing+=(dpkg-dev)
# The host tools of the cross build (tools/host) compress with the build machine's brotli.
[[ -f /usr/include/brotli/encode.h ]] || missing+=(libbrotli-dev pkg-config)
# The desktop tests: an X server of their own, and the tools that read and click its windows.
command -v Xvfb >/dev/null || missing+=(xvfb)
command -v xdotool >/dev/null || missing+=(xdotool)
command -v xprop >/dev/null || missing+=(x11-utils)
command -v import >/dev/null || missing+=(imagemagick)
command -v python3 >/dev/null || missing+=(python3)
# The installer and its test; tools/fetch-node-win.sh installs npm itself when it is missing.
command -v makensis >/dev/null || missing+=(nsis)
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
phase "package check"

# brotli's sources, from Debian's source package (the cross build compiles them).
brotli="$build/deps/brotli"
"$root/tools/fetch-brotli-source.sh" "$brotli"
phase "brotli sources"

# Wine's own prefix for this build; no display, no Mono or Gecko install prompts.
export WINEPREFIX="$build/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY
if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
  timeout 180 wineboot -i
  timeout 60 wineserver -w
fi
# A new prefix reports Windows 7, which Node.js for Windows refuses; the program targets 10.
if ! grep -q '"CurrentMajorVersionNumber"=dword:0000000a' "$WINEPREFIX/system.reg"; then
  timeout 60 wine winecfg /v win10
  timeout 60 wineserver -w
fi
phase "Wine prefix"

# CMake runs every test executable through this, both to list its tests and to run them, without
# a display: the desktop tests bring up an X server and a Wine desktop of their own.
runner="$build/wine-run.sh"
cat >"$runner" <<RUNNER
#!/bin/sh
export WINEPREFIX="$WINEPREFIX" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY
exec wine "\$@"
RUNNER
chmod +x "$runner"

# Windows Node.js for the end-to-end tests of the launcher (checked under Wine in this prefix).
node_win="$build/node-win"
"$root/tools/fetch-node-win.sh" "$node_win"
phase "Windows Node.js"

cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw64.cmake" \
  -DCMAKE_BUILD_TYPE=Debug -DQV_WERROR=ON -DQV_BUILD_BENCH=OFF \
  -DQV_BROTLI_SOURCE_DIR="$brotli/src" -DQV_GOOGLETEST_SOURCE_DIR=/usr/src/googletest \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$runner" -DQV_WINDOWS_NODE="$node_win/node.exe" \
  -DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST
cmake --build "$build" -j "$jobs"
phase "build"

# One Wine server for the whole run, ended with every process of this prefix afterwards. The
# first program of a session also starts Wine's background services, which would inherit and
# hold open the output pipe of whatever started them: a first program of no interest starts
# them with no pipe to hold.
# Wine's sockets are made by the Wine server, in the network namespace it runs in, so the server
# and every test run in a network namespace of their own: what the tests serve on 127.0.0.1
# (port 3000 above all) meets no other program.
export jobs
status=0
# A bound for the whole run, well above what it takes on a busy machine (about ten minutes with
# the end-to-end cases, which take turns on the Wine desktop).
timeout 1230 "$root/tests/support/in_private_network.sh" bash -c '
  wineserver -p 60
  timeout 60 "$0" cmd /c exit </dev/null >/dev/null 2>&1
  # The desktop stays up until the end: tests that start side by side never race to make it.
  "$0" "$1/tests/win32/qv_wine_desktop_holder.exe" </dev/null >"$1/desktop-holder.out" 2>&1 &
  for _ in $(seq 300); do grep -q ready "$1/desktop-holder.out" && break; sleep 0.1; done
  grep -q ready "$1/desktop-holder.out" || { cat "$1/desktop-holder.out" >&2; exit 1; }
  status=0
  timeout 1200 ctest --test-dir "$1" -j "$jobs" --output-on-failure --timeout 120 || status=$?
  wineserver -k || true
  exit "$status"' "$runner" "$build" || status=$?
phase "tests"
exit "$status"
