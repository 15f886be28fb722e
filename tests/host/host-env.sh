# Sourced by the host tests. Gives each run its own throw-away HOME (Ardour keeps its
# configuration and its plug-in cache there), removed again on exit, and a few helpers.
# Run them with `ctest -L host`; GLIMMERHORN_HOST_KEEP=1 keeps the folder for a look.
set -euo pipefail

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

note() { echo "host: $*" >&2; }

# $1 path of a tool, $2 its name for the message. CI installs Ardour; a missing tool must
# fail loudly instead of skipping.
require_tool() {
    [ -n "$1" ] && [ -x "$1" ] ||
        fail "$2 not found ('$1'): install Ardour 7 (scripts/install-deps.sh test)"
}

# The bundle folder that holds the module at $1 (NAME.vst3/Contents/<arch>/NAME.so).
bundle_of_module() {
    local module=$1 bundle
    [ -f "$module" ] || fail "module '$module' does not exist"
    bundle=$(cd "$(dirname "$module")/../.." && pwd)
    [[ $bundle == *.vst3 ]] || fail "module '$module' does not sit inside a .vst3 bundle"
    echo "$bundle"
}

make_sandbox() {
    sandbox=$(mktemp -d "${TMPDIR:-/tmp}/glimmerhorn-host.XXXXXX")
    if [ -n "${GLIMMERHORN_HOST_KEEP:-}" ]; then
        trap 'echo "host: kept $sandbox" >&2' EXIT
    else
        trap 'rm -rf "$sandbox"' EXIT
    fi
    export HOME=$sandbox/home
    export XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$HOME/.cache XDG_DATA_HOME=$HOME/.local/share
    mkdir -p "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME"
    # Headless: no display, and only the bundles we name.
    unset DISPLAY WAYLAND_DISPLAY VST3_PATH LXVST_PATH LADSPA_PATH || true
}

# Copies bundle $1 into folder $2, the folder that VST3_PATH names for Ardour. Ardour finds
# bundles there once the scanner has put them in its cache; it takes a cache entry for stale
# when the module is newer than the entry, which a module built in the same second as the
# scan is (the entry's time has whole seconds). So the copy is dated back a little.
install_bundle() {
    mkdir -p "$2"
    cp -R "$1" "$2/"
    find "$2/$(basename "$1")" -exec touch -h -d "@$(($(date +%s) - 60))" {} +
}

# Runs Ardour's VST 3 scanner on bundle $2 with scanner $1; output goes to $3. The scanner
# writes its findings to a cache file under $XDG_CACHE_HOME, which the sessions then use.
scan_bundle() {
    local scanner=$1 bundle=$2 log=$3
    local rc=0
    LD_LIBRARY_PATH=$(dirname "$scanner")${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH} \
        timeout 60 "$scanner" -f -v "$bundle" >"$log" 2>&1 || rc=$?
    if [ $rc -ne 0 ]; then
        cat "$log" >&2
        fail "the scanner rejected $bundle (exit $rc)"
    fi
}

# The single cache file the scanner wrote.
scanner_cache_file() {
    local files
    files=$(find "$XDG_CACHE_HOME" -name '*.v3i' -type f)
    [ -n "$files" ] || fail "the scanner wrote no cache file under $XDG_CACHE_HOME"
    [ "$(echo "$files" | wc -l)" -eq 1 ] || fail "more than one cache file: $files"
    echo "$files"
}

# Runs an ardour7-lua script ($1 tool, $2 script, rest its arguments) with a time limit,
# keeping its output in $sandbox/<script>.log and showing it when the script fails.
run_lua() {
    local lua=$1 script=$2
    shift 2
    local log=$sandbox/$(basename "$script" .lua).log
    if ! timeout 120 "$lua" "$script" "$@" >"$log" 2>&1 </dev/null; then
        cat "$log" >&2
        fail "$(basename "$script") failed"
    fi
    grep -E '^(check|info):' "$log" >&2 || true
    # Ardour reports what it refuses of a plug-in (and other trouble) as errors.
    if grep -E '^\[ERROR\]' "$log" >&2; then
        fail "Ardour reported errors running $(basename "$script")"
    fi
}
