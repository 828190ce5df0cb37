#!/usr/bin/env bash
# Sets up, configures and builds one build tree of OrxBase.
#
#   tools/build.sh [release|asan|tsan] [extra cmake arguments...]
#
#   release  GCC, optimised with debug information (build/release)
#   asan     Clang with AddressSanitizer + UBSan and the libFuzzer engine (build/asan)
#   tsan     Clang with ThreadSanitizer (build/tsan)
#
# Warnings are errors in every profile. Running it again only rebuilds what
# changed. ORX_JOBS sets the number of parallel compile jobs (default: all cores).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
profile=${1:-release}
shift || true

"$root/tools/setup.sh"

case "$profile" in
  release) args=(-DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  asan)    args=(-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug -DORX_SANITIZE=address,undefined) ;;
  tsan)    args=(-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORX_SANITIZE=thread
                 -DORX_BUILD_BENCHMARKS=OFF -DORX_BUILD_FUZZERS=OFF) ;;
  *) echo "build.sh: unknown profile '$profile' (release, asan or tsan)" >&2; exit 2 ;;
esac

build="$root/build/$profile"
cmake -S "$root" -B "$build" -G Ninja -DORX_WERROR=ON "${args[@]}" "$@" >/dev/null
cmake --build "$build" -j "${ORX_JOBS:-$(nproc)}"
