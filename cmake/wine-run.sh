#!/bin/sh
# Runs a Windows program under wine64 without a display, or on the X server named in
# WINE_RUN_DISPLAY (tests/windows/with-xvfb.sh starts one).
# Usage: wine-run.sh <wine prefix> <program.exe> [arguments...]
# The prefix is created on first use; concurrent first uses wait for one another.
set -eu
prefix=$1
shift

export WINEPREFIX="$prefix"
export WINEARCH=win64
export WINEDEBUG=-all
# No Mono or Gecko install dialogs, no window unless asked for; a crash ends the program at once
# instead of waiting in the debugger's dialog.
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
export DISPLAY="${WINE_RUN_DISPLAY:-}"
unset WAYLAND_DISPLAY 2>/dev/null || true

wine=
for candidate in wine64 /usr/lib/wine/wine64 /usr/lib/x86_64-linux-gnu/wine/wine64 wine; do
    if command -v "$candidate" >/dev/null 2>&1; then
        wine=$candidate
        break
    fi
done
if [ -z "$wine" ]; then
    echo "wine-run: wine64 not found" >&2
    exit 127
fi

# Wine writes its registry files late, so our own marker says the prefix is complete.
ready="$prefix/.ready"
if [ ! -f "$ready" ]; then
    mkdir -p "$(dirname "$prefix")"
    # The first boot prints Wine's own set-up chatter; only its failure matters.
    flock "$prefix.lock" sh -c '[ -f "$2" ] || { "$1" wineboot.exe --init >/dev/null 2>&1 && touch "$2"; }' \
        sh "$wine" "$ready" || {
        echo "wine-run: could not create the Wine prefix $prefix" >&2
        exit 1
    }
fi

exec "$wine" "$@"
