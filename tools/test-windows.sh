#!/usr/bin/env bash
# Cross-builds the platform layer and its tests for 64-bit Windows with mingw-w64 and runs the
# tests under Wine, in a Wine prefix of the build folder's own. Installs what is missing.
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
# The installer and its test; tools/fetch-node-win.sh installs npm itself when it is missing.
command -v makensis >/dev/null || missing+=(nsis)
command -v python3 >/dev/null || missing+=(python3)
command -v Xvfb >/dev/null || missing+=(xvfb)
command -v xdotool >/dev/null || missing+=(xdotool)
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
phase "package check"

# Wine's own prefix for this build; no display, no Mono or Gecko install prompts.
export WINEPREFIX="$build/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
  timeout 180 wineboot -i
  timeout 60 wineserver -w
fi
phase "Wine prefix"

# CMake runs every test executable through this, both to list its tests and to run them.
runner="$build/wine-run.sh"
cat >"$runner" <<RUNNER
#!/bin/sh
export WINEPREFIX="$WINEPREFIX" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
exec wine "\$@"
RUNNER
chmod +x "$runner"

cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw64.cmake" \
  -DCMAKE_BUILD_TYPE=Debug -DQV_WERROR=ON -DQV_PLATFORM_ONLY=ON \
  -DQV_GOOGLETEST_SOURCE_DIR=/usr/src/googletest \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$runner" \
  -DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST
cmake --build "$build" -j "$jobs"
phase "build"

# One Wine server for the whole run, ended with every process of this prefix afterwards. The
# first program of a session also starts Wine's background services, which would inherit and
# hold open the output pipe of whatever started them: a first program of no interest starts
# them with no pipe to hold.
wineserver -p 60
timeout 60 "$runner" cmd /c exit </dev/null >/dev/null 2>&1
status=0
timeout 300 ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 120 || status=$?
wineserver -k || true
phase "tests"
exit "$status"
