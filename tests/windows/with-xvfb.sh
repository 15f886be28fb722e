#!/bin/sh
# Runs a Windows program under wine64 on a private Xvfb, started for it and stopped afterwards.
# The program gets a Wine prefix of its own: Wine's desktop process belongs to a prefix's wine
# server and keeps the display it started with, so the headless suites' prefix cannot be used.
# Xvfb picks a free display number itself and writes it to a descriptor once it accepts
# connections.
# Usage: with-xvfb.sh <wine prefix> <program.exe> [arguments...]
set -eu
prefix=$1
shift
if ! command -v Xvfb >/dev/null 2>&1; then
    echo "with-xvfb: Xvfb not found (scripts/install-deps.sh test)" >&2
    exit 1
fi
number_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp -noreset 3>"$number_file" \
    >/dev/null 2>&1 &
server=$!
stop() {
    # The prefix's wine server and desktop go before their display does.
    WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
    rm -f "$number_file"
}
trap stop EXIT INT TERM

waited=0
while ! grep -q . "$number_file" 2>/dev/null; do
    if ! kill -0 "$server" 2>/dev/null || [ $waited -ge 200 ]; then
        echo "with-xvfb: Xvfb did not start" >&2
        exit 1
    fi
    sleep 0.1
    waited=$((waited + 1))
done
WINE_RUN_DISPLAY=":$(head -n 1 "$number_file")" \
    "$(dirname "$0")/../../cmake/wine-run.sh" "$prefix" "$@"
