#!/usr/bin/env bash
# Manifests that orxrc refuses, each with the manifest line that is wrong,
# and one that it compiles.
#
#   orxrc_test.sh <path to orxrc>
set -u
orxrc=$1
failures=0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp" || exit 1
printf 'x' >data.bin
mkdir folder

refused() {  # refused <description> <manifest text> <expected message (extended regex)>
  printf "$2" >m.manifest
  "$orxrc" langmod m.manifest out.orxlang out.d 2>err
  local got=$?
  if [ "$got" -ne 1 ] || ! grep -Eq -- "$3" err; then
    echo "FAIL: $1: exit status $got, message:"; cat err; failures=$((failures + 1))
  fi
}

refused "a quoted name with a NUL" 'RCDATA "ab\0c" 0 data.bin\nRCDATA "ab\0d" 0 data.bin\n' \
  '^m\.manifest:1: a name holds no NUL character$'
refused "a type with a NUL" '"T\0" 5 0 data.bin\n' '^m\.manifest:1: a name holds no NUL character$'
refused "the same key twice" 'RCDATA name 0 data.bin\nRCDATA NAME 0 data.bin\n' \
  '^m\.manifest:2: the resource is defined twice \(also at m\.manifest:1\)$'
# What the library's codec would replace is no name: an overlong form, a
# surrogate, a sequence cut short.
refused "an overlong name" 'RCDATA a\300\257b 0 data.bin\n' '^m\.manifest:1: the text is not UTF-8$'
refused "a surrogate in a name" 'RCDATA a\355\240\200 0 data.bin\n' '^m\.manifest:1: the text is not UTF-8$'
refused "a name cut short" 'RCDATA a\342\202 0 data.bin\n' '^m\.manifest:1: the text is not UTF-8$'
refused "a folder as the file" 'RCDATA 5 0 folder\n' '^m\.manifest:1: cannot read folder'
refused "a folder as the string table" 'STRING * 0x0409 folder\n' '^m\.manifest:1: cannot read folder'

printf 'RCDATA name 0 data.bin\nRCDATA 5 0x0409 data.bin\nRCDATA Gr\303\274\303\237e 0 data.bin\nRCDATA \360\237\230\200 0 data.bin\n' >m.manifest
"$orxrc" langmod m.manifest out.orxlang out.d || { echo "FAIL: a good manifest"; failures=$((failures + 1)); }

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all orxrc checks passed"
