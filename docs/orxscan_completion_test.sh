#!/usr/bin/env bash
# The bash completion of orxscan: the commands and every option that the
# commands' own help lists, the values of the options that take known ones,
# and nothing after "--".
#
#   orxscan_completion_test.sh <completion script> <path to orxscan>
set -u
completion=$1
orxscan=$2
failures=0
# shellcheck source=orxscan.bash
source "$completion"

# The completions of a command line whose last word is being completed.
completions() {  # completions <words...> (the last one may be empty)
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="$*"
  COMPREPLY=()
  _orxscan
  printf '%s\n' "${COMPREPLY[@]}" | sort
}
expect() {  # expect <description> <expected, one per line> <words...>
  local what=$1 want=$2
  shift 2
  local got
  got=$(completions "$@")
  if [ "$got" != "$(printf '%s\n' "$want" | sort)" ]; then
    echo "FAIL: $what: got"; echo "$got"; echo "expected"; echo "$want"; failures=$((failures + 1))
  fi
}
expect_includes() {  # expect_includes <description> <word> <words...>
  local what=$1 word=$2
  shift 2
  if ! completions "$@" | grep -qxF -- "$word"; then
    echo "FAIL: $what: '$word' is not offered for '$*'"; failures=$((failures + 1))
  fi
}

# Every command of the program's help, and every option of each command's help.
commands=$("$orxscan" --help | sed -n '/^Commands:/,/^$/s/^  \([a-z]*\) .*/\1/p')
[ -n "$commands" ] || { echo "FAIL: no commands in orxscan --help"; exit 1; }
for c in $commands; do
  expect_includes "the command $c" "$c" orxscan ""
  options=$("$orxscan" "$c" --help | grep -oE '^ +(-h, )?--[a-z][a-z-]*' | grep -oE -- '--[a-z][a-z-]*')
  for o in $options --help; do expect_includes "$c's option $o" "$o" orxscan "$c" --; done
done
expect_includes "the program's --version" --version orxscan --
expect "commands by their start" $'selftest\nsimulate' orxscan s

expect "simulate's formats" $'ply\ne57\nptx\npng\ntables' orxscan simulate --formats ""
expect "simulate's formats after a comma" $'ply,e57' orxscan simulate --formats ply,e
expect "a format once" $'ply,png\nply,ptx' orxscan simulate --formats ply,p
expect "simulate's numbers" "" orxscan simulate --lines ""
expect "simulate's options after a value" $'--seed\n--slots\n--subsample' orxscan simulate --lines 5 --s
expect "selftest's report formats" $'text/plain\ntext/xml' orxscan selftest --format ""
expect "selftest's suite with a blank" 'All\ Tests' orxscan selftest --suite A
expect "reg's actions" $'list\nget\nset\ndelete' orxscan reg ""
expect "reg's roots" $'HKEY_CLASSES_ROOT\\\\\nHKEY_CURRENT_USER\\\\' orxscan reg get HKEY_C
expect "reg set's number" "--number" orxscan reg set 'HKCU\Software' Count ""
expect "nothing after --" "" orxscan simulate -- --
expect "the command after --" "classes" orxscan -- cl

[ "$failures" -eq 0 ] || { echo "$failures failures"; exit 1; }
echo "orxscan completion: passed"
