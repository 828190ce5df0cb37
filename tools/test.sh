#!/usr/bin/env bash
# Builds OrxBase (GCC, warnings as errors) and runs the whole test suite.
#
#   tools/test.sh [ctest arguments...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/build.sh" release
cd "$root/build/release"
ctest --output-on-failure -j "$(nproc)" "$@"
