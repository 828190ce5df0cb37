#!/usr/bin/env bash
# Installs the release build into a scratch prefix and checks the package as
# its users meet it:
#   - the installed orxscan runs without LD_LIBRARY_PATH (its run path finds
#     the installed library);
#   - the SONAME carries the whole version and the library exports only the
#     symbols of its namespace;
#   - consumers outside the source tree build and run: through the CMake
#     package (find_package with a two-, three- and four-part version; another
#     minor version is refused; a plug-in with resources made by the installed
#     orx_add_resources and orx_add_language_module) and through pkg-config
#     (with a -std of the consumer's own);
#   - the examples (examples/) build against the installed package and run;
#   - orxscan's manual page and bash completion are installed, and so is the
#     API reference when the build tree has made it (the docs target);
#   - a configure of the library alone needs no test packages and looks for
#     none of the tests' tools and headers, and a project
#     that adds OrxBase as a subdirectory gets no tests of it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/build.sh" release >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
fail() { echo "consumer-check: $*" >&2; exit 1; }

cmake --install "$root/build/release" --prefix "$prefix" >/dev/null
test -f "$prefix/include/OrxBase/OrxBase.h"
test -f "$prefix/include/OrxBase/core/SmartPtr.h"
test -f "$prefix/include/OrxBase/base/Version.h"
stray=$(cd "$prefix/include" && find . -name '*_test.h' -o -name '*_p.h' -o -path '*/test*/*.h')
[ -z "$stray" ] || fail "private or test headers were installed:"$'\n'"$stray"
if grep -q '/test[^/]*/' "$prefix/include/OrxBase/OrxBase.h"; then
  fail "the umbrella header includes a header of a test folder"
fi
find "$prefix/share/doc" -name LICENSE | grep -q . || fail "the LICENSE is not installed"

version=$(sed -n 's/^ *VERSION \([0-9.]*\)$/\1/p' "$root/CMakeLists.txt" | head -n 1)
IFS=. read -r major minor patch build <<<"$version"
libdir=$(dirname "$(find "$prefix" -name 'libOrxBase.so' | head -n 1)")

# The installed program, with nothing to help it find the library.
env -u LD_LIBRARY_PATH "$prefix/bin/orxscan" classes | grep -q '^BaseNode \[OrxBase\]$' ||
  fail "the installed orxscan does not run"
env -u LD_LIBRARY_PATH "$prefix/bin/orxscan" simulate --lines 5 --out "$work/simulate" >/dev/null ||
  fail "the installed orxscan cannot simulate"
readelf -d "$prefix/bin/orxscan" | grep -q 'R.*PATH.*\$ORIGIN/\.\./' || fail "orxscan has no relative run path"

# The installed Python module, found through PYTHONPATH alone: its run path
# finds the installed library, and its scan gives the installed program's
# points and pixels.
if compgen -G "$root/build/release/python/orxbase.*.so" >/dev/null; then
  python=$(sed -n 's/^ORX_PYTHON_EXECUTABLE:[A-Z]*=//p' "$root/build/release/CMakeCache.txt")
  pydir="$prefix/lib/python3/dist-packages"
  compgen -G "$pydir/orxbase.*.so" >/dev/null || fail "the Python module is not installed in lib/python3/dist-packages"
  readelf -d "$pydir"/orxbase.*.so | grep -q 'R.*PATH.*\$ORIGIN/' || fail "the Python module has no relative run path"
  env -u LD_LIBRARY_PATH "$prefix/bin/orxscan" simulate --lines 40 --no-progress --out "$work/simulate40" >/dev/null
  env -u LD_LIBRARY_PATH PYTHONPATH="$pydir" "$python" - "$work/simulate40" <<'PY' ||
import sys
import numpy as np
from PIL import Image
import orxbase
r = orxbase.simulate(lines=40)
data = open(sys.argv[1] + "/scan.ply", "rb").read()
body = np.frombuffer(data, dtype="<f4", offset=data.index(b"end_header\n") + 11).reshape(-1, 4)
cloud = np.stack([r["x"], r["y"], r["z"], r["intensity"]], axis=1)
assert np.array_equal(cloud.view(np.uint32), body.view(np.uint32)), "the points differ from the PLY's"
assert np.array_equal(r["panorama"], np.asarray(Image.open(sys.argv[1] + "/reflectance.png"))), "the panorama differs"
PY
    fail "the installed Python module does not give the installed orxscan's scan"
fi

# The ABI: SONAME and exported symbols.
soname=$(readelf -d "$libdir/libOrxBase.so" | sed -n 's/.*SONAME.*\[\(.*\)\]/\1/p')
[ "$soname" = "libOrxBase.so.$version" ] || fail "SONAME '$soname', expected libOrxBase.so.$version"
ns="Orxv${major}m${minor}p${patch}i${build}t0"
leaked=$(nm -D --defined-only "$libdir/libOrxBase.so" | c++filt | cut -d' ' -f3- |
  grep -Ev "^((typeinfo (name )?|vtable |VTT |construction vtable |guard variable )for |(non-)?virtual thunk to )?$ns::" || true)
[ -z "$leaked" ] || fail "symbols outside the namespace are exported:"$'\n'"$leaked"

# CMake consumers: every accepted form of the version finds the build.
cp -r "$root/tests/consumer" "$work/src"
for wanted in "$major.$minor" "$major.$minor.$patch" "$version"; do
  tree="$work/cmake-$wanted"
  cmake -S "$work/src" -B "$tree" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" -DORXBASE_WANTED="$wanted" >/dev/null ||
    fail "find_package(OrxBase $wanted) fails"
  cmake --build "$tree" >/dev/null
  LD_LIBRARY_PATH="$libdir" "$tree/consumer" >/dev/null
done
# The installed resource functions: a plug-in with compiled-in resources and
# a German language module in languages/ beside it.
LD_LIBRARY_PATH="$libdir" "$work/cmake-$version/plugin-host" >/dev/null
LD_LIBRARY_PATH="$libdir" "$work/cmake-$version/plugin-host" -lang=DEU >/dev/null
if cmake -S "$work/src" -B "$work/cmake-other" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
     -DORXBASE_WANTED="$major.$((minor + 1))" >/dev/null 2>&1; then
  fail "find_package(OrxBase $major.$((minor + 1))) accepts $version"
fi

# The examples, warnings as errors, run from the installed package: the
# plug-in in both its languages, the settings in a registry of their own.
cmake -S "$root/examples" -B "$work/examples" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_FLAGS="-Wall -Wextra -Wpedantic -Werror" >/dev/null || fail "the examples do not configure"
cmake --build "$work/examples" >/dev/null || fail "the examples do not build"
run_example() {  # run_example <expected line (extended regex)> <program> [arguments...]
  local want=$1 output
  shift
  output=$(LD_LIBRARY_PATH="$libdir" ORX_REGISTRY_ROOT="$work/example-registry" "$@") ||
    fail "the example $* fails:"$'\n'"$output"
  grep -Eq -- "$want" <<<"$output" || fail "the example $* does not print '$want':"$'\n'"$output"
}
run_example '^scan-ring: 200 lines of 1000 points .* 200000 points decoded, 0 dropped' "$work/examples/scan-ring"
run_example '^GreeterPlugin says: Hello from the greeter plug-in$' "$work/examples/greeter-host"
run_example '^menu entry 40001: &Hallo sagen$' "$work/examples/greeter-host" -lang=DEU
run_example '^settings: run 1, language deu' "$work/examples/settings" deu
run_example '^settings: run 2, language deu' "$work/examples/settings"

# The program's manual page and completion; the API reference when it was made.
test -f "$prefix/share/man/man1/orxscan.1" || fail "the manual page is not installed"
test -f "$prefix/share/bash-completion/completions/orxscan" || fail "the bash completion is not installed"
if [ -f "$root/build/release/docs/html/index.html" ]; then
  find "$prefix/share/doc/OrxBase/html" -name "class*_1_1String.html" | grep -q . ||
    fail "the API reference is made but not installed with a page for String"
fi

# pkg-config: no -std of its own, so the consumer's holds.
flags=$(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags --libs orxbase)
case " $flags " in *" -std="*) fail "orxbase.pc forces a language standard: $flags" ;; esac
# shellcheck disable=SC2086
c++ -std=c++2b -o "$work/pc-consumer" "$work/src/main.cpp" $flags
LD_LIBRARY_PATH="$libdir" "$work/pc-consumer" >/dev/null

# The library alone: no GoogleTest, Google Benchmark, OpenSSL or zlib may be
# looked for (CMake refuses a find_package of a disabled package that is
# required).
no_dev_packages=(-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
                 -DCMAKE_DISABLE_FIND_PACKAGE_OpenSSL=ON -DCMAKE_DISABLE_FIND_PACKAGE_ZLIB=ON)
cmake -S "$root" -B "$work/library-only" -G Ninja -DBUILD_TESTING=OFF -DORX_BUILD_ORXSCAN=OFF \
  "${no_dev_packages[@]}" >"$work/library-only.log" 2>&1 ||
  { cat "$work/library-only.log" >&2; fail "the library alone does not configure without the test packages"; }
# Every tool or header that the build looks for is cached as ORX_<NAME>:
# the library alone looks for none.
looked_for=$(grep -E '^ORX_[A-Z0-9_]+:(FILEPATH|PATH)=' "$work/library-only/CMakeCache.txt" || true)
[ -z "$looked_for" ] || fail "the library alone looks for test tools or headers:"$'\n'"$looked_for"
mkdir "$work/parent"
cat >"$work/parent/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(Parent LANGUAGES CXX)
include(CTest)
add_subdirectory("$root" orxbase)
CMAKE
cmake -S "$work/parent" -B "$work/parent-build" -G Ninja "${no_dev_packages[@]}" >"$work/parent.log" 2>&1 ||
  { cat "$work/parent.log" >&2; fail "a project that adds OrxBase as a subdirectory does not configure"; }
if cmake --build "$work/parent-build" -t help | grep -q '_test:'; then
  fail "a project that adds OrxBase as a subdirectory builds its tests"
fi
echo "consumer-check: passed"
