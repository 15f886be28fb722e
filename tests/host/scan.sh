#!/usr/bin/env bash
# Ardour's VST 3 scanner loads the bundle and indexes it: what it records is what every
# Ardour user sees in the plug-in list.
# Usage: scan.sh <ardour-vst3-scanner> <module .so inside the bundle>
source "$(dirname "$0")/host-env.sh"
scanner=$1
module=$2
require_tool "$scanner" ardour-vst3-scanner
bundle=$(bundle_of_module "$module")
make_sandbox

log=$sandbox/scan.log
scan_bundle "$scanner" "$bundle" "$log"
if grep -E '^\[(ERROR|Error)\]' "$log" >&2; then
    fail "the scanner reported errors"
fi
grep -E '^\[(WARNING|Warning)\]' "$log" >&2 && note "(warnings above are reported, not failed)"

cache=$(scanner_cache_file)
infos=$(grep -c '<VST3Info ' "$cache" || true)
[ "$infos" -eq 1 ] || { cat "$cache" >&2; fail "expected one effect class in the cache, found $infos"; }
info=$(grep '<VST3Info ' "$cache")

attribute() { sed -n "s/.* $1=\"\([^\"]*\)\".*/\1/p" <<<"$info"; }
failures=0
expect() {
    local got
    got=$(attribute "$1")
    if [ "$got" != "$2" ]; then
        echo "FAIL: $1 is '$got', expected '$2'" >&2
        failures=$((failures + 1))
    else
        echo "check: $1 = '$got'" >&2
    fi
}
# Projects find the plug-in again by this class id: the 16 bytes of the component class
# (prefix code, "clas", "GlH1", "Qrvn", each word stored little-endian) in hex.
expect uid 2046504473616C6331486C476E767251
expect name "Glimmerhorn"
expect vendor "Quorvane"
expect category "Fx|Pitch Shift|Stereo"
expect version "1.2.1"
expect sdk-version "VST 3.7.4"
expect n_inputs 2
expect n_outputs 2
expect n_aux_inputs 0
expect n_aux_outputs 0
expect n_midi_inputs 0
expect n_midi_outputs 0
grep -q "module=\"$module\"" "$cache" || grep -q "module=\"$(realpath "$module")\"" "$cache" ||
    { echo "FAIL: the cache does not name $module" >&2; failures=$((failures + 1)); }
[ $failures -eq 0 ] || { cat "$cache" >&2; fail "$failures scanner field(s) wrong"; }
echo "host.scan: passed"
