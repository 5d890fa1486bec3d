#!/usr/bin/env bash
# Sets up what is missing, builds the launcher and its tests, and runs every test
# (unit, desktop and slow), a short bounded fuzzing run of the page-message decoder, and the
# Windows cross build's tests under Wine.
# Usage: tools/test.sh [preset]   (default: ci)
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-ci}"
jobs="$(nproc)"
tools/install-deps.sh
cmake --preset "$preset"
cmake --build --preset "$preset" -j "$jobs"

# Everything the tests start carries this mark in its environment; once they are done, nothing
# that carries it may still run (checked also when a step fails).
QV_TEST_RUN="$(cat /proc/sys/kernel/random/uuid)"
export QV_TEST_RUN
check_leftovers() {
  local status=$?
  env -u QV_TEST_RUN python3 tools/test-leftovers.py "$QV_TEST_RUN" || status=1
  exit "$status"
}
trap check_leftovers EXIT

ctest --preset "$preset" -j "$jobs" --timeout 600

# The fuzz target needs clang's libFuzzer; it lives in a build folder of its own.
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DQV_BUILD_FUZZ=ON -DQV_BUILD_TESTS=ON -DQV_BUILD_BENCH=OFF -DQV_WERROR=ON
cmake --build build/fuzz --target page_message_fuzzer -j "$jobs"
ctest --test-dir build/fuzz -R '^fuzz_' --output-on-failure

# Every layer cross-built for Windows with mingw-w64 and tested under Wine.
tools/test-windows.sh build/win
