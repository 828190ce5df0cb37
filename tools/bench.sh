#!/usr/bin/env bash
# Builds the release tree and runs every benchmark.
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
