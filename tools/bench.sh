#!/usr/bin/env bash
# Builds the release tree and runs every benchmark, then the Python module's
# benchmark script when the module was built.
#
#   tools/bench.sh [benchmark arguments...]   e.g. --benchmark_min_time=0.01 for a quick pass
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/build.sh" release >/dev/null
shopt -s nullglob
for bench in "$root"/build/release/bench/*_bench; do
  echo "== $(basename "$bench")"
  "$bench" "$@"
done

modules=("$root"/build/release/python/orxbase.*.so)
if [ ${#modules[@]} -gt 0 ]; then
  python=$(sed -n 's/^ORX_PYTHON_EXECUTABLE:[A-Z]*=//p' "$root/build/release/CMakeCache.txt")
  quick=()
  for arg in "$@"; do
    case $arg in --benchmark_min_time=*) quick=(--quick) ;; esac
  done
  echo "== orxbase_bench.py"
  PYTHONPATH="$root/build/release/python" "${python:-/usr/bin/python3}" "$root/python/bench/orxbase_bench.py" "${quick[@]}"
fi
