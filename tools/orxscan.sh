#!/usr/bin/env bash
# Builds the library and orxscan (nothing else: no tests, benchmarks or
# fuzz targets) and runs orxscan with the given arguments (default:
# "classes", the class forest of the library).
#
#   tools/orxscan.sh [subcommand and options...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/build.sh" program >&2
if [ $# -eq 0 ]; then
  set -- classes
fi
exec "$root/build/release/src/orxscan/orxscan" "$@"
