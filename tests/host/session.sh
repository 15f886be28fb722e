#!/usr/bin/env bash
# Ardour saves a session with Glimmerhorn on a stereo track and loads it again in a fresh
# process: the parameters set through the host come back from the plug-in's state chunk.
# Usage: session.sh <ardour7-lua> <ardour-vst3-scanner> <module .so inside the bundle>
source "$(dirname "$0")/host-env.sh"
here=$(cd "$(dirname "$0")" && pwd)
# The chunk's section markers, from their one definition.
marker() {
    sed -n "s/.*$1 = \"\(.*\)\";.*/\1/p" "$here/../../kit/vst3/state/StateChunk.h"
}
parameters_begin=$(marker kParametersBegin)
parameters_end=$(marker kParametersEnd)
state_begin=$(marker kStateBegin)
[ -n "$parameters_begin" ] && [ -n "$parameters_end" ] && [ -n "$state_begin" ] ||
    fail "cannot read the chunk markers from StateChunk.h"
lua=$1
scanner=$2
module=$3
require_tool "$lua" ardour7-lua
require_tool "$scanner" ardour-vst3-scanner
bundle=$(bundle_of_module "$module")
make_sandbox

export VST3_PATH=$sandbox/vst3
install_bundle "$bundle" "$VST3_PATH"
scan_bundle "$scanner" "$VST3_PATH/$(basename "$bundle")" "$sandbox/scan.log"

# Name in the host | symbol in the chunk | plain value. Every kind of parameter is here:
# continuous, switch, enumeration; values off their defaults.
changed=(
    "Mid Pitch|mid|1234.5"
    "Side R Pitch|side_r|-700"
    "Link Side L-R|link_lr|0"
    "Mid LFO Sync Rate|mid_lfo_div|9"
    "Side L LFO Sync|side_l_lfo_sync|1"
    "Side R LFO Rate|side_r_lfo_rate|7.25"
    "Mid LFO Amount|mid_lfo_amount|300"
    "Side L Volume|side_l_volume|-12.5"
    "Invert Side L-R|invert_lr|1"
)
untouched=(
    "Mid Volume|mid_volume|0"
    "Side L LFO Sync Rate|side_l_lfo_div|6"
    "Mid LFO Rate|mid_lfo_rate|1"
    "Link Mid-Side L|link_ml|0"
)
host_args() { for e in "$@"; do IFS='|' read -r n _ v <<<"$e"; printf '%s\n' "$n=$v"; done; }
mapfile -t set_args < <(host_args "${changed[@]}")
mapfile -t expect_args < <(host_args "${changed[@]}" "${untouched[@]}")

session=$sandbox/session
run_lua "$lua" "$here/session-save.lua" "$session" glimmerhorn "${set_args[@]}"
file=$session/glimmerhorn.ardour
[ -f "$file" ] || fail "no session file written"

# The project holds our chunk inside Ardour's VST 3 container: "VST3", version, class id as
# 32 hex digits, offset of a chunk list; the list names the component's piece ("Comp").
base64 -d <<<"$(sed -n 's:.*<chunk>\(.*\)</chunk>.*:\1:p' "$file")" >"$sandbox/container" ||
    fail "no VST 3 chunk in the session file"
[ "$(head -c 4 "$sandbox/container")" = VST3 ] || fail "the stored chunk is not a VST 3 container"
number() { od -An -t d"$2" -j "$1" -N "$2" "$sandbox/container" | tr -d ' '; }
list=$(number 40 8)
[ "$(dd if="$sandbox/container" bs=1 skip="$list" count=4 status=none)" = List ] ||
    fail "no chunk list at $list"
comp_offset= comp_size=
for ((i = 0, at = list + 8; i < $(number $((list + 4)) 4); i++, at += 20)); do
    if [ "$(dd if="$sandbox/container" bs=1 skip=$at count=4 status=none)" = Comp ]; then
        comp_offset=$(number $((at + 4)) 8)
        comp_size=$(number $((at + 12)) 8)
    fi
done
[ -n "$comp_offset" ] || fail "the container has no component state"
dd if="$sandbox/container" of="$sandbox/chunk" bs=1 skip="$comp_offset" count="$comp_size" status=none
echo "check: component state of $comp_size bytes in the project" >&2

[ "$(tail -c 3 "$sandbox/chunk" | od -An -t x1 | tr -d ' ')" = 00fe00 ] ||
    fail "the state chunk does not end in 00 FE 00"
tr '\0' '\n' <"$sandbox/chunk" | head -n -1 >"$sandbox/tokens"
sed -n "/^$parameters_begin\$/,/^$parameters_end\$/p" "$sandbox/tokens" |
    sed '1d;$d' >"$sandbox/parameters"
pairs=$(($(wc -l <"$sandbox/parameters") / 2))
[ "$pairs" -eq 22 ] || { cat "$sandbox/tokens" >&2; fail "the chunk lists $pairs parameters, not 22"; }
grep -qx "$state_begin" "$sandbox/tokens" || fail "the chunk has no states section"
failures=0
for e in "${changed[@]}" "${untouched[@]}"; do
    IFS='|' read -r n symbol v <<<"$e"
    got=$(awk -v s="$symbol" 'NR % 2 == 1 && $0 == s { getline; print; exit }' "$sandbox/parameters")
    if awk -v g="$got" -v w="$v" 'BEGIN { d = g - w; if (d < 0) d = -d; m = w < 0 ? -w : w;
            exit !(g != "" && d <= 1e-3 * (m > 1 ? m : 1)) }'; then
        echo "check: chunk $symbol = $got" >&2
    else
        echo "FAIL: chunk $symbol = '$got', expected $v" >&2
        failures=$((failures + 1))
    fi
done
[ $failures -eq 0 ] || { cat "$sandbox/tokens" >&2; fail "$failures value(s) missing from the chunk"; }

# Ardour keeps its own copy of each value next to the chunk. Zero those copies so that only
# the chunk can bring the values back.
sed -i -E 's/(<Port id="[0-9]+" value=")[^"]*"/\10"/; s/(<Controllable [^>]*value=")[^"]*("[^>]*parameter=)/\10\2/' "$file"

run_lua "$lua" "$here/session-load.lua" "$session" glimmerhorn "${expect_args[@]}"
echo "host.session: passed"
