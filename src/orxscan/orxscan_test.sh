#!/usr/bin/env bash
# Command-line behaviour of orxscan: exit statuses, help, usage errors and
# the output of each subcommand.
#
#   orxscan_test.sh <path to orxscan>
set -u
orxscan=$1
failures=0

check() {  # check <description> <expected status> <command...>
  local what=$1 want=$2
  shift 2
  "$@" >"$tmp/out" 2>"$tmp/err"
  local got=$?
  if [ "$got" -ne "$want" ]; then
    echo "FAIL: $what: exit status $got, expected $want"; cat "$tmp/err"; failures=$((failures + 1))
    return 1
  fi
  return 0
}
expect_line() {  # expect_line <description> <file> <extended regex>
  if ! grep -Eq -- "$3" "$2"; then
    echo "FAIL: $1: no line matching '$3' in:"; cat "$2"; failures=$((failures + 1))
  fi
}
expect_lines() {  # expect_lines <description> <file> <count>
  local n
  n=$(wc -l <"$2")
  if [ "$n" -ne "$3" ]; then
    echo "FAIL: $1: $n lines, expected $3"; cat "$2"; failures=$((failures + 1))
  fi
}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

check "help" 0 "$orxscan" --help && expect_line "help lists classes" "$tmp/out" '^  classes +print the class forest'
check "short help" 0 "$orxscan" -h
check "version" 0 "$orxscan" --version && expect_line "version" "$tmp/out" '^orxscan \(OrxBase 4\.8\.0\.23502\)$'

check "no command" 2 "$orxscan" && expect_line "no command" "$tmp/err" "^orxscan: missing command \(try 'orxscan --help'\)$"
check "unknown command" 2 "$orxscan" frobnicate && expect_lines "unknown command is one line" "$tmp/err" 1
expect_line "unknown command" "$tmp/err" "^orxscan: unknown command 'frobnicate'"
check "unknown option" 2 "$orxscan" --frobnicate && expect_line "unknown option" "$tmp/err" "unknown option '--frobnicate'"

check "classes" 0 "$orxscan" classes && expect_line "classes: BaseNode is a root" "$tmp/out" '^BaseNode \[OrxBase\]$'
expect_line "classes: children are indented below their base" "$tmp/out" '^BaseNode'
if grep -Eqv '^( {2})*[A-Za-z][A-Za-z0-9:]* \[[^]]+\]$' "$tmp/out"; then
  echo "FAIL: classes: malformed lines:"; grep -Ev '^( {2})*[A-Za-z][A-Za-z0-9:]* \[[^]]+\]$' "$tmp/out"; failures=$((failures + 1))
fi
check "classes help" 0 "$orxscan" classes --help && expect_line "classes help" "$tmp/out" '^usage: orxscan classes$'
check "classes with an extra argument" 2 "$orxscan" classes extra
expect_line "classes extra" "$tmp/err" "unexpected argument 'extra'"
if [ -w /dev/full ]; then
  check "write error is reported" 1 sh -c "'$orxscan' classes >/dev/full"
  expect_line "write error" "$tmp/err" 'cannot write the output'
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all orxscan checks passed"
