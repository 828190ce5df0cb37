#!/usr/bin/env bash
# Builds OrxBase (GCC, warnings as errors) and runs the whole test suite.
#
#   tools/test.sh [ctest arguments...]
#
# ORX_JOBS sets the number of parallel compile jobs and tests (default: all cores).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/build.sh" release
cd "$root/build/release"
ctest --output-on-failure -j "${ORX_JOBS:-$(nproc)}" "$@"
