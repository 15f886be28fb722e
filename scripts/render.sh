#!/usr/bin/env bash
# Installs what is missing, builds the release configuration, installs the VST 3 bundle into
# ~/.vst3 and renders audio through the plug-in. Arguments go to glimmerhorn-render; with
# none it renders its built-in demo signal to glimmerhorn-demo.wav with the "Wide Detune" preset.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh build
cmake --preset release >/dev/null
cmake --build --preset release
cmake --install build/release >/dev/null
if [ $# -eq 0 ]; then
  set -- --force --preset "Wide Detune" glimmerhorn-demo.wav
fi
build/release/tools/glimmerhorn-render "$@"
