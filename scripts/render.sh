#!/usr/bin/env bash
# Installs what is missing, builds the plug-in and the renderer, installs the VST 3 bundle into
# ~/.vst3 and renders audio through the plug-in. Arguments go to glimmerhorn-render; with none
# it renders its built-in demo signal to glimmerhorn-demo.wav with the "Wide Detune" preset.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh build
cmake --preset app >/dev/null
cmake --build --preset app --target glimmerhorn_vst3 glimmerhorn-render
cmake --install build/app >/dev/null
if [ $# -eq 0 ]; then
  set -- --force --preset "Wide Detune" glimmerhorn-demo.wav
fi
build/app/tools/glimmerhorn-render "$@"
