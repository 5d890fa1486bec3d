#!/usr/bin/env bash
# Builds the Windows package on a Linux machine: installs what is missing (mingw-w64, NSIS, npm,
# CMake, Ninja), cross-builds the launcher for 64-bit Windows (release), lays out its folder
# with `cmake --install` (Node.js for Windows included) and wraps that folder into the
# installer, whose path it prints last.
# Usage: tools/package-windows.sh [build folder]   (default: build/win-release)
# The installer lands in out/Quorvantelios-<version>-setup.exe.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(mkdir -p "${1:-$root/build/win-release}" && cd "${1:-$root/build/win-release}" && pwd)"
jobs="$(( $(nproc) < 4 ? $(nproc) : 4 ))"
SECONDS=0

missing=()
command -v x86_64-w64-mingw32-g++-posix >/dev/null || missing+=(g++-mingw-w64-x86-64-posix)
command -v makensis >/dev/null || missing+=(nsis)
command -v npm >/dev/null || missing+=(npm)
command -v python3 >/dev/null || missing+=(python3)
command -v cmake >/dev/null || missing+=(cmake)
command -v ninja >/dev/null || missing+=(ninja-build)
[[ -f /usr/include/nlohmann/json.hpp ]] || missing+=(nlohmann-json3-dev)
command -v dpkg-source >/dev/null || missing+=(dpkg-dev)
# The host tools of the cross build compress with the build machine's brotli.
[[ -f /usr/include/brotli/encode.h ]] || missing+=(libbrotli-dev pkg-config)
if ((${#missing[@]})); then
  sudo=""
  [[ "$(id -u)" -eq 0 ]] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

brotli="$build/deps/brotli"
"$root/tools/fetch-brotli-source.sh" "$brotli"

cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCH=OFF \
  -DQV_BROTLI_SOURCE_DIR="$brotli/src"
cmake --build "$build" -j "$jobs" --target quorvantelios

stage="$build/stage"
rm -rf "$stage"
cmake --install "$build" --prefix "$stage" --strip

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
installer="$root/out/Quorvantelios-$version-setup.exe"
"$root/packaging/windows/make-installer.sh" "$stage" "$version" "$installer"
echo "package-windows: done after ${SECONDS} s; the installer is $installer"
