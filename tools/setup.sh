#!/usr/bin/env bash
# Installs the Debian packages that a kind of work on OrxBase needs, when they
# are missing. Idempotent: it does nothing (and prints nothing) when
# everything is there.
#
#   tools/setup.sh [PROFILE]
#
#   all (default)  the program and every test, benchmark, fuzz target and tool of CI
#   program        only what building the library and orxscan needs
#   fresh-machine  what tools/fresh-machine.sh needs to make a Debian root
#   e57-check      node and npm for tools/e57-check.sh, unless the PATH has them
#
# apt-get's output goes to a log file (build/setup.log, or a temporary file
# when build/ cannot be written); each step prints one line, and a failure
# prints the log's path and its last lines.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

# One list per kind of work; a profile names the lists it takes. A package
# goes into the list of the first build that needs it, with what it is for.

# Building the library and orxscan.
program=(
  cmake ninja-build g++ pkg-config
  zlib1g-dev                          # orxscan's PNG compression
  libcppunit-dev                      # CppUnit: the library's self-test runner (UnitTest) derives from it
)
# The tests, benchmarks, fuzz targets and the other builds of CI.
tests=(
  clang libclang-rt-14-dev            # sanitizer and fuzzer builds, the second compiler
  libgtest-dev libgmock-dev           # unit tests
  libbenchmark-dev                    # benchmarks
  libboost-dev                        # boost's lock-free SPSC queue: baseline of the scan-line ring benchmark
  libutfcpp-dev                       # reference codec for the UTF benchmark and fuzz oracle
  locales                             # locale sources: the build makes a decimal-comma locale for a test
  libssl-dev                          # OpenSSL's Base64 codec: speed reference of the Base64 benchmark
  pngcheck assimp-utils               # readers that must open orxscan simulate's PNG and PLY files
  libxml2-utils                       # xmllint: the self-test runner's XML report is checked with it
  iproute2                            # ip: NetTCPIP::set's tool, and the network namespace test's set-up
  libdw-dev                           # elfutils: stack traces read DWARF through libdw (loaded at run time);
                                      # its headers check the library's own declarations of libdw
  clang-tidy python3                  # tools/tidy.sh: the linter, and the reader of the compile database
  clang-format                        # tools/format-check.sh: the layout of .clang-format
  # The orxbase Python module, built for Debian's /usr/bin/python3, and its tests and example
  python3-dev pybind11-dev python3-numpy
  python3-pytest python3-pil          # the module's tests; Pillow reads orxscan's PNG for them
  python3-matplotlib                  # examples/python/panorama.py draws with it
  doxygen                             # the API reference (the docs target) from the public headers' comments
)
# Making a fresh Debian root for the README's commands (tools/fresh-machine.sh).
fresh_machine=(
  mmdebstrap
)
# The independent E57 reader of tools/e57-check.sh (npm's web-e57), where no
# node and npm are on the PATH already.
e57_check=(
  nodejs npm
)

profile=${1:-all}
case "$profile" in
  all)           packages=("${program[@]}" "${tests[@]}") ;;
  program)       packages=("${program[@]}") ;;
  fresh-machine) packages=("${fresh_machine[@]}") ;;
  e57-check)     if command -v node >/dev/null && command -v npm >/dev/null; then exit 0; fi
                 packages=("${e57_check[@]}") ;;
  *) echo "setup.sh: unknown profile '$profile' (all, program, fresh-machine or e57-check)" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  as_root=(sudo)
else
  echo "setup: these Debian packages are missing and installing them needs root:" >&2
  echo "  sudo apt-get install ${missing[*]}" >&2
  exit 1
fi

if mkdir -p "$root/build" 2>/dev/null && : >"$root/build/setup.log" 2>/dev/null; then
  log=$root/build/setup.log
else
  log=$(mktemp "${TMPDIR:-/tmp}/orxbase-setup.XXXXXX.log")
fi

# Runs one step with its output in the log; on failure shows where it went.
step() {
  local what=$1
  shift
  echo "setup: $what" >&2
  printf '\n==== %s\n' "$*" >>"$log"
  if ! "$@" >>"$log" 2>&1 </dev/null; then
    echo "setup: failed: $what; the whole log is $log, its last lines:" >&2
    tail -n 25 "$log" | sed 's/^/  /' >&2
    exit 1
  fi
}

step "updating the package lists" "${as_root[@]}" apt-get update
step "installing ${#missing[@]} packages: ${missing[*]}" \
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
echo "setup: done (log: $log)" >&2
