#!/usr/bin/env bash
# Checks C and C++ files against the repository's .clang-format without changing them.
# Usage: scripts/check-format.sh              every tracked C/C++ file
#        scripts/check-format.sh --changed [BASE]   the files changed since BASE (default main)
#        scripts/check-format.sh FILE...
# Lists the files clang-format would change; exits non-zero when there are any.
# To fix a file: clang-format -i FILE.
set -uo pipefail
cd "$(dirname "$0")/.."
patterns=('*.c' '*.h' '*.cpp' '*.hpp')
if [ "${1:-}" = --changed ]; then
  mapfile -t files < <(git diff --name-only --diff-filter=d "$(git merge-base "${2:-main}" HEAD)" -- \
    "${patterns[@]}"; git ls-files --others --exclude-standard -- "${patterns[@]}")
elif [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files -- "${patterns[@]}")
fi
unformatted=()
for file in "${files[@]}"; do
  [ -f "$file" ] || continue
  clang-format --dry-run --Werror "$file" >/dev/null 2>&1 || unformatted+=("$file")
done
if [ ${#unformatted[@]} -gt 0 ]; then
  printf 'not formatted: %s\n' "${unformatted[@]}"
  exit 1
fi
echo "${#files[@]} files checked: all formatted"
