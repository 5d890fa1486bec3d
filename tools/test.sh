#!/usr/bin/env bash
# Sets up what is missing, builds the launcher and its tests, and runs every test
# (unit, desktop and slow). Usage: tools/test.sh [preset]   (default: ci)
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-ci}"
tools/install-deps.sh
cmake --preset "$preset"
cmake --build --preset "$preset"
ctest --preset "$preset" -j "$(nproc)" --timeout 600
