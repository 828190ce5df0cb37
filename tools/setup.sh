#!/usr/bin/env bash
# Installs the Debian packages that building and testing OrxBase needs, when
# they are missing. Idempotent: it does nothing when everything is there.
#
#   tools/setup.sh [program]    program: only what building orxscan needs
set -euo pipefail

program=(
  cmake ninja-build g++ pkg-config
  zlib1g-dev                          # orxscan's PNG compression
  libcppunit-dev                      # CppUnit: the library's self-test runner (UnitTest) derives from it
)
packages=(
  "${program[@]}"
  clang libclang-rt-14-dev            # sanitizer and fuzzer builds, the second compiler
  libgtest-dev libgmock-dev           # unit tests
  libbenchmark-dev                    # benchmarks
  libutfcpp-dev                       # reference codec for the UTF benchmark and fuzz oracle
  locales                             # locale sources: the build makes a decimal-comma locale for a test
  libssl-dev                          # OpenSSL's Base64 codec: speed reference of the Base64 benchmark
  pngcheck assimp-utils               # readers that must open orxscan simulate's PNG and PLY files
  libxml2-utils                       # xmllint: the self-test runner's XML report is checked with it
  iproute2                            # ip: NetTCPIP::set's tool, and the network namespace test's set-up
  libdw-dev                           # elfutils' DWARF reader: stack traces name function, file and line (loaded at run time)
  # The orxbase Python module, built for Debian's /usr/bin/python3, and its tests and example
  python3-dev pybind11-dev python3-numpy
  python3-pytest python3-pil          # the module's tests; Pillow reads orxscan's PNG for them
  python3-matplotlib                  # examples/python/panorama.py draws with it
)

if [ "${1:-}" = program ]; then
  packages=("${program[@]}")
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing missing packages: ${missing[*]}" >&2
if [ "$(id -u)" -eq 0 ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  sudo apt-get update -qq
  sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "setup: these Debian packages are missing and I cannot install them without root:" >&2
  echo "  sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
