#!/usr/bin/env bash
# Installs the release build into a scratch prefix and builds two consumers
# outside the source tree against it: one through the CMake package
# (find_package(OrxBase CONFIG) -> OrxBase::OrxBase), one through pkg-config
# (orxbase.pc). Both must run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/build.sh" release >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"

cmake --install "$root/build/release" --prefix "$prefix" >/dev/null
test -f "$prefix/include/OrxBase/OrxBase.h"
test -f "$prefix/include/OrxBase/core/SmartPtr.h"
if find "$prefix/include" -name '*_test.h' -o -name '*_p.h' | grep -q .; then
  echo "consumer-check: private or test headers were installed" >&2
  exit 1
fi

cp -r "$root/tests/consumer" "$work/src"
cmake -S "$work/src" -B "$work/cmake-build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/cmake-build" >/dev/null
LD_LIBRARY_PATH="$prefix/lib" "$work/cmake-build/consumer"
# The installed resource functions: a plug-in with compiled-in resources and
# a German language module in languages/ beside it.
LD_LIBRARY_PATH="$prefix/lib" "$work/cmake-build/plugin-host"
LD_LIBRARY_PATH="$prefix/lib" "$work/cmake-build/plugin-host" -lang=DEU

libdir=$(find "$prefix" -name orxbase.pc -printf '%h\n' | head -n 1)
flags=$(PKG_CONFIG_PATH="$libdir" pkg-config --cflags --libs orxbase)
# shellcheck disable=SC2086
c++ -o "$work/pc-consumer" "$work/src/main.cpp" $flags
LD_LIBRARY_PATH="$prefix/lib" "$work/pc-consumer"
echo "consumer-check: passed"
