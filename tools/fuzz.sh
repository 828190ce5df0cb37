#!/usr/bin/env bash
# Runs every fuzz target of the sanitizer build for a short time, each from a
# scratch copy of its seed corpus (fuzz/corpus/<target>/), so that the
# committed corpus stays as it is. A crash keeps its reproducer in build/fuzz-findings/.
#
#   tools/fuzz.sh [seconds per target, default 20]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-20}
"$root/tools/build.sh" asan >/dev/null

findings="$root/build/fuzz-findings"
mkdir -p "$findings"
status=0
shopt -s nullglob
for target in "$root"/build/asan/fuzz/*_fuzz; do
  name=$(basename "$target")
  corpus=$(mktemp -d)
  if [ -d "$root/fuzz/corpus/$name" ]; then
    cp -r "$root/fuzz/corpus/$name/." "$corpus/"
  fi
  echo "fuzz: $name for ${seconds}s"
  if ! "$target" -max_total_time="$seconds" -print_final_stats=0 -artifact_prefix="$findings/$name-" \
       "$corpus" >"$findings/$name.log" 2>&1; then
    echo "fuzz: $name FAILED; see $findings/$name.log"
    tail -n 40 "$findings/$name.log"
    status=1
  else
    grep -E '^(#[0-9]+ +DONE|Done [0-9]+ runs)' "$findings/$name.log" | tail -n 1 || true
  fi
  rm -rf "$corpus"
done
exit $status
