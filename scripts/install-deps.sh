#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those that are missing.
# Usage: scripts/install-deps.sh [build] [test] [windows]   (no argument: everything)
set -euo pipefail

# The editor draws with Cairo and FreeType, embeds DejaVu Sans and opens X11 windows.
build=(build-essential cmake ninja-build pkg-config libsndfile1-dev libcairo2-dev libfreetype-dev
  fonts-dejavu-core libx11-dev)
test=(libgtest-dev libgmock-dev libbenchmark-dev sox ardour clang-format libxtst-dev xvfb xauth)
windows=(g++-mingw-w64-x86-64-posix wine64 wine xvfb)

groups=("$@")
[ ${#groups[@]} -eq 0 ] && groups=(build test windows)

wanted=()
for g in "${groups[@]}"; do
  case "$g" in
    build) wanted+=("${build[@]}") ;;
    test) wanted+=("${build[@]}" "${test[@]}") ;;
    windows) wanted+=("${windows[@]}") ;;
    *) echo "install-deps: unknown group '$g' (build, test, windows)" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "install-deps: installing ${missing[*]}" >&2
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
