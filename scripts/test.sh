#!/usr/bin/env bash
# Installs what is missing, builds every configuration and runs every test:
# release, then address+undefined sanitizers, then the thread sanitizer (the VST 3 host tests
# only: that is where the host's threads meet), then the Windows module under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)

echo "== format" >&2
scripts/check-format.sh

for preset in release asan-ubsan tsan; do
  echo "== $preset" >&2
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done

if [ -f scripts/test-windows.sh ]; then
  scripts/test-windows.sh
fi
