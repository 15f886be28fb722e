#!/usr/bin/env bash
# Fails when a C++ file deviates from .clang-format; lists the files that do.
set -euo pipefail
cd "$(dirname "$0")/.."
bad=()
while IFS= read -r f; do
  clang-format --dry-run -Werror "$f" >/dev/null 2>&1 || bad+=("$f")
done < <(git ls-files '*.cpp' '*.h')
if [ ${#bad[@]} -ne 0 ]; then
  echo "check-format: not formatted (run clang-format -i): ${bad[*]}" >&2
  exit 1
fi
