#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy over every source of the
# library, of the program and of the Python module in the release tree's
# compile database (tests, benchmarks, fuzz targets and generated files
# aside). Fails on any finding.
#
#   tools/tidy.sh [source files...]   default: all of them
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/release"

"$root/tools/setup.sh"
if [ ! -f "$build/compile_commands.json" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DORX_WERROR=ON -DCMAKE_CXX_COMPILER=g++ \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi

if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(python3 - "$build/compile_commands.json" "$root" <<'PY'
import json, sys
database, root = sys.argv[1], sys.argv[2]
seen = set()
for entry in json.load(open(database)):
    f = entry["file"]
    if f in seen or not f.startswith((root + "/src/", root + "/python/src/")) or f.endswith("_test.cpp"):
        continue
    seen.add(f)
    print(f)
PY
  )
fi

echo "tidy: ${#files[@]} files"
# clang-tidy counts the warnings it suppressed in headers outside the filter
# on standard error; only that noise is dropped.
printf '%s\0' "${files[@]}" |
  xargs -0 -n 4 -P "${ORX_JOBS:-$(nproc)}" clang-tidy -p "$build" --quiet 2> >(grep -Ev '^[0-9]+ warnings? generated\.$' >&2)
echo "tidy: clean"
