#!/usr/bin/env bash
# Cross-builds the Windows module and the test suites with mingw-w64 and runs them under Wine.
# The Windows module is also compared with the Linux module of build/release (or of the build
# folder in GLIMMERHORN_LINUX_BUILD), whose module, probe and moduleinfo writer are brought up to
# date first.
# Usage: scripts/test-windows.sh [ctest arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
start=$(date +%s)
jobs=$(nproc)

build=build/windows
export WINEPREFIX="$PWD/$build/wineprefix"
export WINEDEBUG=-all

stop_wineserver() {
    status=$?
    if [ -d "$WINEPREFIX" ]; then
        wineserver -k 2>/dev/null || true
    fi
    echo "== windows: $(($(date +%s) - start)) s (build and tests)" >&2
    exit $status
}
trap stop_wineserver EXIT

linux_build=${GLIMMERHORN_LINUX_BUILD:-build/release}
echo "== windows: Linux reference module in $linux_build" >&2
if [ ! -f "$linux_build/CMakeCache.txt" ]; then
    if [ "$linux_build" != build/release ]; then
        echo "test-windows: $linux_build is not a configured build folder" >&2
        exit 1
    fi
    cmake --preset release >/dev/null
fi
cmake --build "$linux_build" -j "$jobs" --target glimmerhorn_vst3 glimmerhorn_module_probe \
    glimmerhorn_write_moduleinfo

echo "== windows" >&2
# The Linux build's moduleinfo writer describes the Windows bundle too (saves a third build).
cmake --preset windows -DGLIMMERHORN_LINUX_BUILD_DIR="$PWD/$linux_build" \
    -DGLIMMERHORN_MODULEINFO_WRITER="$PWD/$linux_build/binding/glimmerhorn_write_moduleinfo" >/dev/null
cmake --build --preset windows -j "$jobs"

# One persistent wine server for the whole run instead of one per test program. Its first
# program starts Wine's services; two programs racing through that start-up can hang, so one
# runs alone before the parallel tests.
mkdir -p "$WINEPREFIX"
wineserver -p || true # already running for this prefix: keep that one
cmake/wine-run.sh "$WINEPREFIX" cmd.exe /c exit 0
ctest --preset windows -j "$jobs" "$@"
