#!/usr/bin/env bash
# Fails when a C++ source or header that git tracks is not laid out as the
# project's .clang-format says, and names each such place.
#
#   tools/format-check.sh        check
#   tools/format-check.sh --fix  reformat those files in place
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
command -v clang-format >/dev/null || { echo "format-check: clang-format is missing (tools/setup.sh installs it)" >&2; exit 1; }
mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h')
if [ "${1:-}" = --fix ]; then
  clang-format -i -- "${files[@]}"
  exit 0
fi
if ! clang-format --dry-run --Werror -- "${files[@]}"; then
  echo "format-check: the places above are not as .clang-format lays them out (tools/format-check.sh --fix)" >&2
  exit 1
fi
echo "format-check: ${#files[@]} files as .clang-format lays them out"
