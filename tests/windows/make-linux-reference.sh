#!/bin/sh
# Renders the Linux module's reference for the Windows module's comparison.
# Usage: make-linux-reference.sh <Linux build folder> <output folder>
# Exits 77 (skipped) when the Linux build has no module or probe.
set -eu
build=$1
out=$2
probe=$build/tests/windows/glimmerhorn_module_probe
module=$build/Glimmerhorn.vst3/Contents/x86_64-linux/Glimmerhorn.so

rm -rf "$out"
if [ ! -x "$probe" ] || [ ! -f "$module" ]; then
    echo "no Linux module and probe in $build (build the release preset first)"
    exit 77
fi
mkdir -p "$out"
exec "$probe" "$module" "$out"
