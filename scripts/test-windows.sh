#!/usr/bin/env bash
# Cross-builds the Windows module and the test suites with mingw-w64 and runs them under Wine.
# Usage: scripts/test-windows.sh [ctest arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
start=$(date +%s)

build=build/windows
export WINEPREFIX="$PWD/$build/wineprefix"
export WINEDEBUG=-all

# One persistent wine server for the whole run instead of one per test program; stopped
# again whatever happens.
stop_wineserver() {
    if [ -d "$WINEPREFIX" ]; then
        wineserver -k 2>/dev/null || true
    fi
    echo "== windows: $(($(date +%s) - start)) s (build and tests)" >&2
}
trap stop_wineserver EXIT

echo "== windows" >&2
cmake --preset windows >/dev/null
# The prefix is created before the build because test discovery runs the test programs.
cmake/wine-run.sh "$WINEPREFIX" cmd.exe /c exit 0
wineserver -p
cmake --build --preset windows -j "$(nproc)"
ctest --preset windows -j "$(nproc)" "$@"
