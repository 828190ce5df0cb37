#!/usr/bin/env bash
# Opens the E57 file of orxscan's default run with an independent reader of
# the format, the npm package web-e57 (Apache-2.0), and checks it against
# the run's PLY and PNG (tools/e57-check/check.mjs says what).
#
#   tools/e57-check.sh [ORXSCAN [PACKAGE_DIR]]
#
# ORXSCAN defaults to build/release/src/orxscan/orxscan, PACKAGE_DIR (where
# the package is installed) to build/e57-check. The package is installed
# with `npm ci` from tools/e57-check/package-lock.json, which pins its
# version and its sha512 integrity; npm refuses a tarball that does not
# match (a failure, not a skip). Exit status 0 when the file holds, 1 when it does not, 77 (a
# skipped test for CTest) when node or npm is missing or the package cannot
# be installed (no registry), unless E57_CHECK_REQUIRED=1 makes that a
# failure too.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
orxscan=${1:-$root/build/release/src/orxscan/orxscan}
packages=${2:-$root/build/e57-check}
spec=$root/tools/e57-check

skip() {
  echo "e57-check: $*"
  if [ "${E57_CHECK_REQUIRED:-0}" = 1 ]; then exit 1; fi
  echo "e57-check: skipped"
  exit 77
}

command -v node >/dev/null && command -v npm >/dev/null || skip "node and npm are needed (Debian: nodejs, npm)"
[ -x "$orxscan" ] || { echo "e57-check: no orxscan at $orxscan" >&2; exit 1; }

# Installed again only when the lock file changed.
mkdir -p "$packages"
if ! cmp -s "$spec/package-lock.json" "$packages/package-lock.json" ||
  [ ! -f "$packages/node_modules/web-e57/e57_bg.wasm" ]; then
  cp "$spec/package.json" "$spec/package-lock.json" "$packages/"
  if ! (cd "$packages" && npm ci --ignore-scripts --no-audit --no-fund >npm.log 2>&1); then
    tail -n 5 "$packages/npm.log"
    rm -f "$packages/package-lock.json"
    # A tarball that is not the one of the lock file is a fault, not a skip.
    if grep -q EINTEGRITY "$packages/npm.log"; then echo "e57-check: web-e57 fails its integrity check" >&2; exit 1; fi
    skip "cannot install web-e57 (npm's output in $packages/npm.log)"
  fi
fi

run=$(mktemp -d)
trap 'rm -rf "$run"' EXIT
"$orxscan" simulate --no-progress --out "$run" >"$run/summary.txt"
node "$spec/check.mjs" "$packages" "$run"
