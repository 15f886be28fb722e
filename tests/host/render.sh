#!/usr/bin/env bash
# A file on a track through Glimmerhorn, exported by Ardour, against glimmerhorn-render with
# the same settings. Ardour plays the region with its delay compensation, so its export lines
# up with the input just as the renderer's output does once the latency is dropped.
# Usage: render.sh <ardour7-lua> <ardour7-export> <ardour-vst3-scanner> <module .so> <glimmerhorn-render>
source "$(dirname "$0")/host-env.sh"
here=$(cd "$(dirname "$0")" && pwd)
lua=$1
export_tool=$2
scanner=$3
module=$4
renderer=$5
require_tool "$lua" ardour7-lua
require_tool "$export_tool" ardour7-export
require_tool "$scanner" ardour-vst3-scanner
require_tool "$(command -v sox || true)" sox
[ -x "$renderer" ] || fail "glimmerhorn-render not found at '$renderer'"
bundle=$(bundle_of_module "$module")
make_sandbox

export VST3_PATH=$sandbox/vst3
install_bundle "$bundle" "$VST3_PATH"
scan_bundle "$scanner" "$VST3_PATH/$(basename "$bundle")" "$sandbox/scan.log"

rate=48000
input=$sandbox/input.wav
# Different tones left and right, so that mid and side both carry signal.
sox -n -r $rate -e floating-point -b 32 -c 2 "$input" synth 3 sawtooth 220 sine 330 gain -12
frames=$(soxi -s "$input")

# Name in the host | symbol for the renderer | value. The host hands values over normalised
# to 0..1 in double and the plug-in maps them back in float; these values survive that trip
# exactly (pitch (v + 2400) / 4800, volume (v + 60) / 79 are short binary fractions), so
# both paths run the same numbers and should agree to the last bit.
settings=(
    "Mid Pitch|mid|300"
    "Side L Pitch|side_l|-600"
    "Side R Pitch|side_r|900"
    "Side L Volume|side_l_volume|-20.5"
)
host_args=() render_args=()
for e in "${settings[@]}"; do
    IFS='|' read -r n symbol v <<<"$e"
    host_args+=("$n=$v")
    render_args+=(--set "$symbol=$v")
done

# The session folder and the session share their name: Ardour keeps audio files under
# interchange/<folder name>/audiofiles.
name=glimmerhorn
session=$sandbox/$name
run_lua "$lua" "$here/session-save.lua" "$session" $name "${host_args[@]}"

# Import by hand (the headless tool has no import): one mono source per channel, a region
# at the start of the track's playlist, no fades, and a session range the length of the
# input. Positions count superclock ticks, 282240000 a second.
audio=$session/interchange/$name/audiofiles
[ -d "$audio" ] || fail "no audio folder in the session"
sox "$input" "$audio/input-L.wav" remix 1
sox "$input" "$audio/input-R.wav" remix 2
length=a$((frames * 282240000 / rate))
source_node() {
    printf '<Source name="input-%s.wav" type="audio" flags="" id="%s" captured-for="" channel="0" origin=""/>' "$1" "$2"
}
region="<Region name=\"input\" id=\"90003\" type=\"audio\" muted=\"0\" opaque=\"1\" length=\"$length@a0\""
region+=" start=\"a0\" layering-index=\"0\" scale-amplitude=\"1\" envelope-active=\"0\""
region+=" fade-in-active=\"0\" fade-out-active=\"0\" channels=\"2\" source-0=\"90001\""
region+=" master-source-0=\"90001\" source-1=\"90002\" master-source-1=\"90002\"/>"
range="<Location id=\"90004\" name=\"session\" start=\"a0\" end=\"$length\" flags=\"IsSessionRange\""
range+=" locked=\"0\" timestamp=\"0\" cue=\"0\"/>"
file=$session/$name.ardour
sed -i -e "s|<Sources/>|<Sources>$(source_node L 90001)$(source_node R 90002)</Sources>|" \
    -e "s|<Locations/>|<Locations>$range</Locations>|" \
    -e "s|\(<Playlist [^>]*name=\"Shifted\"[^>]*\)/>|\1>$region</Playlist>|" "$file"
[ "$(grep -c '9000[1-4]' "$file")" -eq 3 ] || fail "could not place the input in the session"

# ardour7-export (Ardour 7.3) now and then deadlocks before the first cycle: its main thread
# waits for the butler, which waits for the process thread (seen in about one run in eight,
# with no plug-in code on any stack). A normal export takes about five seconds; give each
# attempt half a minute and try four times.
ardour=$sandbox/ardour.wav
exported_ok=
for attempt in 1 2 3 4; do
    rm -f "$ardour"
    rc=0
    timeout 30 "$export_tool" -b float -s $rate -o "$ardour" "$session" $name \
        >"$sandbox/export.log" 2>&1 </dev/null || rc=$?
    if [ $rc -eq 0 ]; then
        exported_ok=1
        break
    fi
    note "ardour7-export attempt $attempt failed (exit $rc)"
done
[ -n "$exported_ok" ] || { cat "$sandbox/export.log" >&2; fail "ardour7-export failed four times"; }
[ -f "$ardour" ] || fail "ardour7-export wrote no file"

ours=$sandbox/ours.wav
"$renderer" -q --block 1024 "${render_args[@]}" "$input" "$ours" ||
    fail "glimmerhorn-render failed"

# Compare: the levels, then the signals sample by sample. Ardour's export has been seen to
# start a few samples off now and then; that case passes if some small lag fits, while a
# wrong latency, wrong parameters or a processing difference fail.
exported=$(soxi -s "$ardour" 2>/dev/null)
[ "$exported" -eq "$frames" ] || fail "Ardour exported $exported frames, not $frames"
rms() { sox "$1" -n stat 2>&1 | sed -n 's/^RMS *amplitude: *//p'; }
level=$(rms "$ours")
ardour_level=$(rms "$ardour")
frames_of() { sox "$1" -t dat - 2>/dev/null | awk '!/^;/ { print $2, $3 }'; }
exact=1e-5
read -r at0 lag fitted < <(awk -v maxlag=64 -v good=$exact -f "$here/compare.awk" \
    <(frames_of "$ours") <(frames_of "$ardour"))
echo "info: RMS ours $level, Ardour $ardour_level; difference $at0 of our level at lag 0," \
    "best fit at lag $lag with $fitted" >&2
awk -v l="$level" 'BEGIN { exit !(l > 0.01) }' || fail "glimmerhorn-render gave silence"
if awk -v d="$at0" -v e=$exact 'BEGIN { exit !(d < e) }'; then
    echo "check: Ardour's export equals glimmerhorn-render's output" >&2
elif [ "$lag" -ne 0 ] && awk -v d="$fitted" 'BEGIN { exit !(d < 0.01) }'; then
    note "Ardour's export is $lag samples off ours, otherwise equal (Ardour's own offset)"
else
    fail "Ardour's export differs from glimmerhorn-render: $at0 of the level (best lag $lag: $fitted)"
fi
echo "host.render: passed"
