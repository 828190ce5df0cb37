#!/usr/bin/env bash
# Sets up, configures and builds one build tree of OrxBase.
#
#   tools/build.sh [release|asan|tsan|program] [extra cmake arguments...]
#
#   release  GCC, optimised with debug information (build/release)
#   program  only orxscan and the library, in the release tree: what the
#            README's main command needs (a new tree gets no tests)
#   asan     Clang with AddressSanitizer + UBSan and the libFuzzer engine (build/asan)
#   tsan     Clang with ThreadSanitizer (build/tsan)
#
# Warnings are errors in every profile. Running it again only rebuilds what
# changed. ORX_JOBS sets the number of parallel compile jobs (default: all cores).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
profile=${1:-release}
shift || true

# The profiles are the presets of CMakePresets.json; program builds orxscan
# in the release tree, which a fresh checkout makes without tests.
target=()
case "$profile" in
  release|asan|tsan) preset=$profile args=() ;;
  program) preset=release args=() target=(--target orxscan)
           [ -f "$root/build/release/CMakeCache.txt" ] || args+=(-DBUILD_TESTING=OFF) ;;
  *) echo "build.sh: unknown profile '$profile' (release, asan, tsan or program)" >&2; exit 2 ;;
esac

if [ "$profile" = program ]; then
  "$root/tools/setup.sh" program
  build="$root/build/release"
else
  "$root/tools/setup.sh"
  build="$root/build/$profile"
fi
(cd "$root" && cmake --preset "$preset" "${args[@]}" "$@" >/dev/null)
cmake --build "$build" -j "${ORX_JOBS:-$(nproc)}" "${target[@]}"
