#!/usr/bin/env bash
# Command-line behaviour of orxscan: exit statuses, help, usage errors and
# the output of each subcommand.
#
#   orxscan_test.sh <path to orxscan> <path to the self-test preload module> <path to the E57 summary>
set -u
orxscan=$1
preload=$2
e57summary=$3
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
expect_line "classes extra" "$tmp/err" "unexpected argument 'extra' \(try 'orxscan classes --help'\)$"
# "--" ends the options, before the command and within it.
check "-- before the command" 0 "$orxscan" -- classes && expect_line "-- classes" "$tmp/out" '^BaseNode \[OrxBase\]$'
check "-- after the command" 0 "$orxscan" classes --
check "-- then --help is a command name" 2 "$orxscan" -- --help && expect_line "-- --help" "$tmp/err" "unknown command '--help'"
check "--help after -- is an argument" 2 "$orxscan" classes -- --help &&
  expect_line "classes -- --help" "$tmp/err" "unexpected argument '--help' \(try 'orxscan classes --help'\)$"
# host reads the machine's network, which the tests leave alone: only its usage.
check "host help" 0 "$orxscan" host --help && expect_line "host help" "$tmp/out" '^usage: orxscan host$'
check "host -- with an extra argument" 2 "$orxscan" host -- extra
check "host with an extra argument" 2 "$orxscan" host extra
expect_line "host extra" "$tmp/err" "unexpected argument 'extra' \\(try 'orxscan host --help'\\)$"
if [ -w /dev/full ]; then
  check "write error is reported" 1 sh -c "'$orxscan' classes >/dev/full"
  expect_line "write error" "$tmp/err" 'cannot write the output'
fi

# selftest: the library's three self-tests pass; the report goes to standard
# output, to a file or as XML with its log; a preloaded module adds failing
# tests (exit status 1) and a suite of its own; bad formats, unwritable reports
# and bad options are usage errors.
selftest() { env -u ORX_DEBUG_OUTPUT "$orxscan" selftest "$@"; }
at='at [0-9]{2}\.[0-9]{2}\.[0-9]{4} at [0-9]{2}:[0-9]{2}:[0-9]{2}'
check "help lists selftest" 0 "$orxscan" --help && expect_line "help lists selftest" "$tmp/out" '^  selftest +run the registered self-tests'
check "selftest help" 0 "$orxscan" selftest --help && expect_line "selftest help" "$tmp/out" '^usage: orxscan selftest \[--suite NAME\]'
if check "selftest" 0 selftest; then
  expect_line "selftest: heading and first test" "$tmp/out" "^TestingRunning test: Orxv4m8p0i23502t0::test::StringTest::testJoinStringVal $at\$"
  for t in testEscaping testUnescaping; do
    expect_line "selftest: $t" "$tmp/out" "^Running test: Orxv4m8p0i23502t0::test::StringTest::$t $at\$"
  done
  expect_line "selftest: finished lines" "$tmp/out" "^\.Test finished $at in [0-9]+\.[0-9]{3} s\.\$"
  expect_line "selftest: result" "$tmp/out" '^OK \(3\)$'
fi
if check "selftest plain into a file" 0 selftest --format text/plain --out "$tmp/plain.txt"; then
  [ "$(grep -Ec "^Running test: .* $at\$" "$tmp/plain.txt")" -eq 3 ] || { echo "FAIL: selftest: plain report lacks progress lines"; cat "$tmp/plain.txt"; failures=$((failures + 1)); }
  expect_line "selftest: plain report result" "$tmp/plain.txt" '^OK \(3\)$'
fi
if check "selftest framed into a file" 0 selftest --out "$tmp/framed.txt"; then
  expect_line "selftest: begin banner" "$tmp/framed.txt" $'^\*\*\*\*\* BEGIN OF AUTOMATED TESTS \*\*\*\*\*\r$'
  expect_line "selftest: end banner" "$tmp/framed.txt" $'^Testing time: [0-9]+\.[0-9]{3} s\r$'
  [ "$(head -c 9 "$tmp/framed.txt" | od -An -c | tr -s ' ')" = ' T e s t i n g \r \n' ] || { echo "FAIL: selftest: framed report does not start with the heading"; failures=$((failures + 1)); }
fi
if check "selftest xml" 0 selftest --format text/xml --out "$tmp/report.xml"; then
  if command -v xmllint >/dev/null; then
    [ "$(xmllint --xpath 'count(/TestRun/SuccessfulTests/Test)' "$tmp/report.xml" 2>&1)" = 3 ] ||
      { echo "FAIL: selftest: the XML report is not well-formed or lacks its tests:"; cat "$tmp/report.xml"; failures=$((failures + 1)); }
  else
    echo "FAIL: xmllint is missing (tools/setup.sh installs it)"; failures=$((failures + 1))
  fi
  [ "$(grep -Ec "^Running test: .* $at\$" "$tmp/report_ext_log.txt" 2>/dev/null)" = 3 ] ||
    { echo "FAIL: selftest: the XML report's log lacks the progress lines"; failures=$((failures + 1)); }
fi
if check "selftest with failing tests" 1 env LD_PRELOAD="$preload" "$orxscan" selftest --format text/xml --out "$tmp/failing.xml"; then
  [ "$(xmllint --xpath 'count(/TestRun/FailedTests/FailedTest)' "$tmp/failing.xml" 2>&1)" = 1 ] ||
    { echo "FAIL: selftest: the failing test is not in the XML report"; cat "$tmp/failing.xml"; failures=$((failures + 1)); }
  expect_line "selftest: failed progress line" "$tmp/failing_ext_log.txt" '^ --> FAILED:$'
fi
if check "selftest suite" 0 env -u ORX_DEBUG_OUTPUT LD_PRELOAD="$preload" "$orxscan" selftest --suite LimitedTestSuite; then
  expect_line "selftest suite: its test" "$tmp/out" "^LimitedTestSuiteRunning test: preloaded::LimitedOnly::testLimited $at\$"
  expect_line "selftest suite: only its test" "$tmp/out" '^OK \(1\)$'
fi
check "selftest unknown format" 2 selftest --format text/html --out "$tmp/x.html" &&
  expect_line "selftest unknown format" "$tmp/err" "^error: unknown unit test format 'text/html'!\$"
[ -e "$tmp/x.html" ] && { echo "FAIL: selftest: a report was made for an unknown format"; failures=$((failures + 1)); }
check "selftest unwritable report" 2 selftest --out "$tmp/missing/report.txt" &&
  expect_line "selftest unwritable report" "$tmp/err" '^error opening output file\.\.\.$'
if [ -w /dev/full ]; then
  check "selftest report on a full disk" 2 selftest --out /dev/full &&
    expect_line "selftest full disk" "$tmp/err" '^error writing output file\.\.\.$'
fi
if check "selftest into the debugger output" 0 env ORX_DEBUG_OUTPUT="$tmp/debug.log" "$orxscan" selftest; then
  expect_line "selftest: report in the debugger output" "$tmp/debug.log" '^OK \(3\)$'
  if grep -q '^OK' "$tmp/out"; then echo "FAIL: selftest: the report went to standard output"; failures=$((failures + 1)); fi
fi
for bad in "--suite" "--frob" "extra" "--out="; do
  # shellcheck disable=SC2086
  check "selftest $bad" 2 selftest $bad && expect_lines "selftest $bad is one line" "$tmp/err" 1
done

# simulate: a small run writes the default files, the PLY header matches its
# size, the E57 file holds every cell of the grid and the PLY's points, the
# same seed gives the same bytes, and bad options or an unusable output
# directory fail with their statuses.
check "simulate help" 0 "$orxscan" simulate --help && expect_line "simulate help" "$tmp/out" '^usage: orxscan simulate'
if check "simulate small run" 0 "$orxscan" simulate --lines 20 --seed 7 --out "$tmp/sim1"; then
  expect_line "simulate summary" "$tmp/out" '^  lines measured +20$'
  expect_line "simulate summary points" "$tmp/out" '^  points +[0-9]+$'
  for f in scan.ply scan.e57 reflectance.png rowangles.bin; do
    [ -s "$tmp/sim1/$f" ] || { echo "FAIL: simulate: $f missing"; failures=$((failures + 1)); }
  done
  [ ! -e "$tmp/sim1/scan.ptx" ] || { echo "FAIL: simulate: a PTX file without being asked"; failures=$((failures + 1)); }
  if ls -A "$tmp/sim1" | grep -q '^\.'; then echo "FAIL: simulate: temporary files left"; failures=$((failures + 1)); fi
  header=$(head -c 400 "$tmp/sim1/scan.ply" | sed '/^end_header$/q')
  vertices=$(printf '%s\n' "$header" | sed -n 's/^element vertex \([0-9]*\)$/\1/p')
  want_header=$(printf 'ply\nformat binary_little_endian 1.0\ncomment orxscan simulate: a closed room\nelement vertex %s\nproperty float x\nproperty float y\nproperty float z\nproperty float intensity\nend_header' "$vertices")
  [ "$header" = "$want_header" ] || { echo "FAIL: simulate: PLY header:"; printf '%s\n' "$header"; failures=$((failures + 1)); }
  size=$(stat -c %s "$tmp/sim1/scan.ply")
  if [ -z "$vertices" ] || [ "$size" -ne $(( ${#want_header} + 1 + 16 * vertices )) ]; then
    echo "FAIL: simulate: PLY of $size bytes for $vertices vertices"; failures=$((failures + 1))
  fi
  expect_line "simulate points match the header" "$tmp/out" "^  points +$vertices\$"
  # The E57 file: gridded (a record for every cell of 2499 rows x 40
  # columns), its valid points the PLY's in number and extent, posed at the
  # origin, grouped by column, with the panorama as its image.
  if "$e57summary" "$tmp/sim1/scan.e57" "$tmp/sim1/scan.ply" >"$tmp/e57" 2>&1; then
    expect_line "simulate E57 grid" "$tmp/e57" '^grid 2499 x 40$'
    expect_line "simulate E57 records" "$tmp/e57" '^records 99960$'
    expect_line "simulate E57 every cell once" "$tmp/e57" '^cells with one record 99960$'
    expect_line "simulate E57 valid points are the PLY's" "$tmp/e57" "^valid $vertices\$"
    bounds=$(sed -n 's/^bounds //p' "$tmp/e57")
    [ "$(sed -n 's/^ply bounds //p' "$tmp/e57")" = "$bounds" ] && [ "$(sed -n 's/^stated bounds //p' "$tmp/e57")" = "$bounds" ] ||
      { echo "FAIL: simulate: E57 bounds differ from the PLY's:"; cat "$tmp/e57"; failures=$((failures + 1)); }
    expect_line "simulate E57 pose" "$tmp/e57" '^pose 1 0 0 0 / 0 0 0$'
    expect_line "simulate E57 groups by column" "$tmp/e57" '^groups 40$'
    expect_line "simulate E57 panorama" "$tmp/e57" '^image 40 x 2499, [0-9]+ PNG bytes$'
  else
    echo "FAIL: simulate: the E57 file cannot be read:"; cat "$tmp/e57"; failures=$((failures + 1))
  fi
  [ "$(head -c 8 "$tmp/sim1/reflectance.png" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] ||
    { echo "FAIL: simulate: no PNG signature"; failures=$((failures + 1)); }
  head -c 10 "$tmp/sim1/rowangles.bin" | grep -q '^Version 2' ||
    { echo "FAIL: simulate: row angle tables do not start with their version"; failures=$((failures + 1)); }
  # The files open in common readers: pngcheck decodes the whole image, and
  # assimp's PLY importer reads every vertex (raw: a point cloud has no faces).
  if command -v pngcheck >/dev/null; then
    pngcheck -q "$tmp/sim1/reflectance.png" >"$tmp/png" 2>&1 ||
      { echo "FAIL: simulate: pngcheck rejects the panorama:"; cat "$tmp/png"; failures=$((failures + 1)); }
    # The image data is compressed: the file is smaller than its pixels.
    pngcheck -v "$tmp/sim1/reflectance.png" >"$tmp/png" 2>&1
    expect_line "simulate: the panorama is compressed" "$tmp/png" 'No errors detected .* [1-9][0-9]?\.[0-9]% compression'
  else
    echo "FAIL: pngcheck is missing (tools/setup.sh installs it)"; failures=$((failures + 1))
  fi
  if command -v assimp >/dev/null; then
    if assimp info "$tmp/sim1/scan.ply" -r >"$tmp/assimp" 2>&1; then
      expect_line "assimp reads every vertex" "$tmp/assimp" "^Vertices: +$vertices\$"
      expect_line "assimp reads points" "$tmp/assimp" '^Primitive Types: +points$'
    else
      echo "FAIL: simulate: assimp cannot read the PLY:"; cat "$tmp/assimp"; failures=$((failures + 1))
    fi
  else
    echo "FAIL: assimp is missing (tools/setup.sh installs it)"; failures=$((failures + 1))
  fi
  if check "simulate same seed" 0 "$orxscan" simulate --lines 20 --seed 7 --out "$tmp/sim2"; then
    cmp -s "$tmp/sim1/scan.ply" "$tmp/sim2/scan.ply" || { echo "FAIL: simulate: same seed, different PLY"; failures=$((failures + 1)); }
  fi
  # Only the formats asked for; the PLY is the same whatever else is written.
  # The PTX holds its header and every cell, column by column, the PLY's
  # points among them.
  if check "simulate --formats ply,ptx" 0 "$orxscan" simulate --lines 20 --seed 7 --formats ply,ptx --out "$tmp/simptx"; then
    [ "$(ls "$tmp/simptx")" = "$(printf 'scan.ply\nscan.ptx')" ] ||
      { echo "FAIL: simulate: --formats ply,ptx wrote:"; ls -A "$tmp/simptx"; failures=$((failures + 1)); }
    cmp -s "$tmp/sim1/scan.ply" "$tmp/simptx/scan.ply" || { echo "FAIL: simulate: the PLY depends on the other formats"; failures=$((failures + 1)); }
    head -n 10 "$tmp/simptx/scan.ptx" | tr '\n' ' ' >"$tmp/ptxhead"
    [ "$(cat "$tmp/ptxhead")" = "40 2499 0 0 0 1 0 0 0 1 0 0 0 1 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 " ] ||
      { echo "FAIL: simulate: PTX header:"; cat "$tmp/ptxhead"; echo; failures=$((failures + 1)); }
    lines=$(wc -l <"$tmp/simptx/scan.ptx")
    [ "$lines" -eq $((10 + 2499 * 40)) ] || { echo "FAIL: simulate: PTX of $lines lines"; failures=$((failures + 1)); }
    points=$(tail -n +11 "$tmp/simptx/scan.ptx" | grep -vc '^0 0 0 0\.5$')
    [ "$points" -eq "$vertices" ] || { echo "FAIL: simulate: PTX has $points points, the PLY $vertices"; failures=$((failures + 1)); }
  fi
  if check "simulate --formats e57" 0 "$orxscan" simulate --lines 20 --seed 7 --formats e57 --out "$tmp/sime57"; then
    [ "$(ls "$tmp/sime57")" = scan.e57 ] || { echo "FAIL: simulate: --formats e57 wrote:"; ls -A "$tmp/sime57"; failures=$((failures + 1)); }
    "$e57summary" "$tmp/sime57/scan.e57" >"$tmp/e57" 2>&1 && expect_line "simulate e57 alone has its panorama" "$tmp/e57" '^image 40 x 2499'
  fi
  if check "simulate other seed" 0 "$orxscan" simulate --lines 20 --seed 8 --out "$tmp/sim3"; then
    cmp -s "$tmp/sim1/scan.ply" "$tmp/sim3/scan.ply" && { echo "FAIL: simulate: other seed, same PLY"; failures=$((failures + 1)); }
  fi
fi
for bad in "--lines 0" "--lines x" "--subsample 7" "--slots 1" "--seed -1" "--frob" "--out" "extra" "-- --lines" \
           "--formats" "--formats las" "--formats ply,,e57" "--formats ply," "--formats PLY"; do
  # shellcheck disable=SC2086
  check "simulate $bad" 2 "$orxscan" simulate $bad && expect_lines "simulate $bad is one line" "$tmp/err" 1 &&
    expect_line "simulate $bad points at its help" "$tmp/err" "\(try 'orxscan simulate --help'\)$"
done
check "simulate -- at the end" 0 "$orxscan" simulate --lines 2 --out "$tmp/dashdash" --
# The progress bar redraws its line on a terminal, never when TERM=dumb or
# with --no-progress (script gives the run a terminal).
if command -v script >/dev/null; then
  progress() {  # progress <TERM> <options...>: the redraws on the terminal
    local term=$1
    shift
    TERM=$term script -qec "'$orxscan' simulate --lines 30 --out '$tmp/bar' $*" /dev/null </dev/null | tr '\r' '\n' | grep -c 'lines$'
  }
  [ "$(progress xterm)" -ge 1 ] || { echo "FAIL: simulate: no progress bar on a terminal"; failures=$((failures + 1)); }
  [ "$(progress dumb)" -eq 0 ] || { echo "FAIL: simulate: progress bar with TERM=dumb"; failures=$((failures + 1)); }
  [ "$(progress xterm --no-progress)" -eq 0 ] || { echo "FAIL: simulate: progress bar with --no-progress"; failures=$((failures + 1)); }
else
  echo "FAIL: script is missing (util-linux)"; failures=$((failures + 1))
fi
mkdir -p "$tmp/ro" && chmod 555 "$tmp/ro"
if [ ! -w "$tmp/ro" ]; then  # root writes anywhere
  check "simulate unwritable out" 1 "$orxscan" simulate --lines 2 --out "$tmp/ro" && expect_line "simulate unwritable" "$tmp/err" "cannot write in"
  [ -z "$(ls -A "$tmp/ro")" ] || { echo "FAIL: simulate: files left in an unwritable directory"; failures=$((failures + 1)); }
elif [ -d /proc/self ]; then  # as root: a directory nobody can create files in
  check "simulate unwritable out (root)" 1 "$orxscan" simulate --lines 2 --out /proc/self &&
    expect_line "simulate unwritable (root)" "$tmp/err" "cannot write in"
fi
# A run whose files would not fit the output folder's free space is refused
# before it starts (here: 4 * 10^9 points and cells in every format, more
# than 500 GB, when the folder has less room); one that runs out of memory
# (here: its panorama of 2499 x 200000 bytes) ends with a message and leaves
# nothing (not under the sanitizers, whose shadow memory needs more address
# space than any such limit).
free_mb=$(df -Pm "$tmp" | awk 'NR == 2 { print $4 }')
if [ -n "$free_mb" ] && [ "$free_mb" -lt 500000 ]; then
  mkdir "$tmp/full"
  check "simulate larger than the free space" 1 "$orxscan" simulate --lines 100000 --subsample 1 \
    --formats ply,e57,ptx,png,tables --out "$tmp/full" &&
    expect_line "simulate larger than the free space" "$tmp/err" "^orxscan: simulate: the files of 100000 lines need up to [0-9]+ MB, and '$tmp/full' has [0-9]+ MB free\$"
  [ -z "$(ls -A "$tmp/full")" ] || { echo "FAIL: simulate: files left by a run too large for the disk"; failures=$((failures + 1)); }
fi
if ! nm "$orxscan" 2>/dev/null | grep -q '__[at]san_init'; then
  mkdir "$tmp/nomem"
  check "simulate out of memory" 1 sh -c "ulimit -v 400000; exec '$orxscan' simulate --lines 100000 --formats png --out '$tmp/nomem'" &&
    expect_line "simulate out of memory" "$tmp/err" "out of memory"
  [ -z "$(ls -A "$tmp/nomem")" ] || { echo "FAIL: simulate: files left after running out of memory"; failures=$((failures + 1)); }
fi
# A final name taken by a directory fails before any file is put in place.
mkdir -p "$tmp/taken/reflectance.png"
check "simulate final name is a directory" 1 "$orxscan" simulate --lines 2 --out "$tmp/taken" &&
  expect_line "simulate final name is a directory" "$tmp/err" "it is a directory"
[ "$(ls -A "$tmp/taken")" = reflectance.png ] || { echo "FAIL: simulate: files put in place after a failure:"; ls -A "$tmp/taken"; failures=$((failures + 1)); }
check "simulate help after options" 0 "$orxscan" simulate --lines 5 --help && expect_line "simulate help after options" "$tmp/out" '^usage: orxscan simulate'
# A write that fails half-way (here: the file size limit, which the program
# turns from a signal into a write error) leaves neither final nor
# temporary files behind, and the message names the final file.
mkdir "$tmp/limited"
check "simulate write fails half-way" 1 sh -c "ulimit -f 100; exec '$orxscan' simulate --lines 20 --out '$tmp/limited'" &&
  expect_line "simulate write fails" "$tmp/err" "^orxscan: simulate: cannot write '$tmp/limited/scan.ply': File too large\$" &&
  expect_lines "simulate write fails is one line" "$tmp/err" 1
[ -z "$(ls -A "$tmp/limited")" ] || { echo "FAIL: simulate: files left after a failed write:"; ls -A "$tmp/limited"; failures=$((failures + 1)); }

# The previous run's files in dir, kept aside to compare with.
previous_run() {  # previous_run <dir>
  mkdir -p "$1" && "$orxscan" simulate --lines 3 --no-progress --out "$1" >/dev/null && mkdir -p "$1.kept" &&
    cp "$1"/* "$1.kept/"
}
# After a failed or stopped run: no temporary files, the previous ones intact.
expect_previous() {  # expect_previous <description> <dir>
  if ls -A "$2" | grep -q '^\.'; then echo "FAIL: $1: temporary files left:"; ls -A "$2"; failures=$((failures + 1)); fi
  for f in scan.ply scan.e57 reflectance.png rowangles.bin; do
    cmp -s "$2/$f" "$2.kept/$f" || { echo "FAIL: $1: $f of the previous run changed"; failures=$((failures + 1)); }
  done
}

# SIGINT and SIGTERM stop a run: the temporary files go, the previous files
# stay, and the program ends by the signal (status 130 and 143). Job control
# keeps SIGINT of the background run as it is.
set -m
for sig in INT:130 TERM:143; do
  name=${sig%:*} want=${sig#*:}
  dir="$tmp/signal-$name"
  previous_run "$dir" || { echo "FAIL: simulate: no previous run for SIG$name"; failures=$((failures + 1)); continue; }
  "$orxscan" simulate --lines 2000 --subsample 10 --no-progress --out "$dir" >/dev/null 2>"$tmp/err" &
  pid=$!
  for _ in $(seq 1 1000); do ls -A "$dir" | grep -q '^\.' && break; sleep 0.01; done
  sleep 0.2
  kill -s "$name" "$pid"
  wait "$pid"
  got=$?
  [ "$got" -eq "$want" ] || { echo "FAIL: simulate: SIG$name gave status $got, expected $want"; cat "$tmp/err"; failures=$((failures + 1)); }
  expect_previous "simulate stopped by SIG$name" "$dir"
done
# A stop signal that comes late finds the run either before its files are
# in place (it ends by the signal, the previous files intact) or after (the
# run has succeeded: status 0 and the new files), never between: the
# signals land at spread times around the end of short runs.
dir="$tmp/signal-late"
previous_run "$dir"
late_ok=0 late_stopped=0
for i in $(seq 1 40); do
  "$orxscan" simulate --lines 40 --seed $((i + 100)) --no-progress --out "$dir" >/dev/null 2>"$tmp/err" &
  pid=$!
  sleep "0.0$((i % 10))$((i / 10))"
  kill -s TERM "$pid" 2>/dev/null
  wait "$pid"
  got=$?
  case $got in
    0) late_ok=$((late_ok + 1))
       cmp -s "$dir/scan.ply" "$dir.kept/scan.ply" && { echo "FAIL: simulate: status 0 after SIGTERM, but the old files"; failures=$((failures + 1)); }
       cp "$dir"/* "$dir.kept/" ;;
    143) late_stopped=$((late_stopped + 1))
       expect_previous "simulate stopped late by SIGTERM ($i)" "$dir" ;;
    *) echo "FAIL: simulate: a late SIGTERM gave status $got"; cat "$tmp/err"; failures=$((failures + 1)) ;;
  esac
done
# The latest: the signal as soon as the summary is out, while the program
# ends; the files are in place, so the run has succeeded.
mkfifo "$tmp/summary"
for i in $(seq 1 20); do
  "$orxscan" simulate --lines 3 --no-progress --out "$dir" >"$tmp/summary" 2>"$tmp/err" &
  pid=$!
  while IFS= read -r line; do
    case $line in "  files "*) kill -s TERM "$pid" 2>/dev/null ;; esac
  done <"$tmp/summary"
  wait "$pid"
  got=$?
  [ "$got" -eq 0 ] || { echo "FAIL: simulate: SIGTERM after the files were in place gave status $got"; failures=$((failures + 1)); break; }
done
# The same without timing: the program's own SIGTERM right after its files
# are in place ends a run that has succeeded.
rm -f "$dir/scan.ply"
check "simulate SIGTERM right after the commit" 0 env ORXSCAN_TEST_STOP_AFTER_COMMIT=1 \
  "$orxscan" simulate --lines 3 --seed 5 --no-progress --out "$dir" &&
  expect_line "simulate SIGTERM after the commit: the summary" "$tmp/out" '^  files '
[ -s "$dir/scan.ply" ] || { echo "FAIL: simulate: SIGTERM after the commit left no files"; failures=$((failures + 1)); }
set +m

# Under memory limits every failure, on either thread of the scan or while
# writing, ends with one line and status 1, no temporary files and the
# previous files intact (never an abort). The sweep starts where the program
# itself can start and goes up in steps of 1 MB until runs succeed (not
# under the sanitizers, whose shadow memory needs more address space).
if ! nm "$orxscan" 2>/dev/null | grep -q '__[at]san_init'; then
  floor=4000
  while [ "$floor" -lt 200000 ] && ! sh -c "ulimit -v $floor; exec '$orxscan' --version" >/dev/null 2>&1; do
    floor=$((floor + 1000))
  done
  dir="$tmp/memory"
  previous_run "$dir"
  failed_runs=0 succeeded=0 limit=$floor
  while [ "$succeeded" -lt 3 ] && [ "$limit" -lt $((floor + 400000)) ]; do
    sh -c "ulimit -v $limit; exec '$orxscan' simulate --lines 100 --no-progress --out '$dir'" >"$tmp/out" 2>"$tmp/err"
    got=$?
    case $got in
      # Near the edge a run may succeed between two that fail (which of the
      # threads and buffers can be had is not monotonic in the limit): its
      # files are the previous ones for the runs after it.
      0) succeeded=$((succeeded + 1))
         cp "$dir"/* "$dir.kept/" ;;
      1) failed_runs=$((failed_runs + 1)) succeeded=0
         expect_lines "simulate under ${limit} KB: one line" "$tmp/err" 1
         expect_line "simulate under ${limit} KB: the message" "$tmp/err" '^orxscan: simulate: '
         expect_previous "simulate under ${limit} KB" "$dir" ;;
      *) echo "FAIL: simulate under ${limit} KB of address space: status $got"; cat "$tmp/err"; failures=$((failures + 1)) ;;
    esac
    limit=$((limit + 1000))
  done
  [ "$failed_runs" -gt 0 ] && [ "$succeeded" -eq 3 ] ||
    { echo "FAIL: simulate: the memory sweep from $floor KB saw $failed_runs failed runs, $succeeded good ones at the end"; failures=$((failures + 1)); }
fi
check "simulate out is a file" 1 "$orxscan" simulate --lines 2 --out "$tmp/out" && expect_line "simulate out is a file" "$tmp/err" "cannot use"
check "simulate out below a file" 1 "$orxscan" simulate --lines 2 --out "$tmp/out/sub"

# reg: set, get, list and delete in a store of the test's own; bad keys and
# missing values fail with their statuses.
export ORX_REGISTRY_ROOT="$tmp/registry"
key='HKCU\Software\Vandrel\orxscan\Settings'
check "reg help" 0 "$orxscan" reg --help && expect_line "reg help" "$tmp/out" '^usage: orxscan reg list KEY$'
check "reg set text" 0 "$orxscan" reg set "$key" GUILanguage enu
check "reg set number" 0 "$orxscan" reg set HKCU/Software/Vandrel/orxscan/Settings Count --number 0x2a
check "reg set default" 0 "$orxscan" reg set "$key" @ 'the default'
check "reg get text" 0 "$orxscan" reg get "$key" guilanguage && expect_line "reg get text" "$tmp/out" '^enu$'
check "reg get number" 0 "$orxscan" reg get HKEY_CURRENT_USER/software/vandrel/orxscan/settings Count &&
  expect_line "reg get number" "$tmp/out" '^42$'
if check "reg list" 0 "$orxscan" reg list "$key"; then
  expect_lines "reg list" "$tmp/out" 3
  expect_line "reg list text" "$tmp/out" '^GUILanguage = enu$'
  expect_line "reg list default first" "$tmp/out" '^@ = the default$'
  expect_line "reg list number" "$tmp/out" '^Count = 42$'
fi
check "reg list subkeys" 0 "$orxscan" reg list 'HKCU\Software\Vandrel' && expect_line "reg list subkeys" "$tmp/out" '^orxscan\\$'
values="$ORX_REGISTRY_ROOT/HKEY_CURRENT_USER/Software/Vandrel/orxscan/Settings/%values.reg"
expect_line "reg values file is export text" "$values" '^"GUILanguage"=str\(2\):"enu"$'
check "reg set decimal with a leading zero" 0 "$orxscan" reg set "$key" Octal --number 010
check "reg get decimal" 0 "$orxscan" reg get "$key" Octal && expect_line "reg get decimal" "$tmp/out" '^10$'
check "reg get missing" 1 "$orxscan" reg get "$key" Missing && expect_line "reg get missing" "$tmp/err" "no value 'Missing'"
check "reg delete key with subkeys" 1 "$orxscan" reg delete 'HKCU\Software\Vandrel'
check "reg delete value" 0 "$orxscan" reg delete "$key" Count
check "reg deleted value is gone" 1 "$orxscan" reg get "$key" Count
check "reg delete key" 0 "$orxscan" reg delete "$key"
check "reg list deleted key" 1 "$orxscan" reg list "$key"
check "reg key name with a slash" 0 "$orxscan" reg set 'HKCU\Software\application/json' Extension .json
[ -d "$ORX_REGISTRY_ROOT/HKEY_CURRENT_USER/Software/application%2Fjson" ] ||
  { echo "FAIL: reg: the key application/json is not one key"; failures=$((failures + 1)); }
check "reg get key name with a slash" 0 "$orxscan" reg get 'HKCU\Software\application/json' Extension &&
  expect_line "reg get key name with a slash" "$tmp/out" '^\.json$'
check "reg hostile key" 1 "$orxscan" reg set 'HKCU\..\..\escape' v x
[ -e "$tmp/escape" ] && { echo "FAIL: reg: a key outside the store"; failures=$((failures + 1)); }
printf 'garbage\n' >"$ORX_REGISTRY_ROOT/HKEY_CURRENT_USER/%values.reg"
check "reg malformed values file" 1 "$orxscan" reg get HKCU v
check "reg list malformed values file" 1 "$orxscan" reg list HKCU &&
  expect_line "reg list malformed values file" "$tmp/err" "cannot read the values of the key HKCU$"
rm "$ORX_REGISTRY_ROOT/HKEY_CURRENT_USER/%values.reg"
# A set that fails for want of space (a file size limit of 0 stands for a
# full disk) leaves no key that it made behind.
check "reg set on a full disk" 1 bash -c 'trap "" XFSZ; ulimit -f 0; exec "$0" reg set "HKCU\Fresh\Key" v x' "$orxscan"
[ -e "$ORX_REGISTRY_ROOT/HKEY_CURRENT_USER/Fresh" ] &&
  { echo "FAIL: reg set on a full disk left a new key"; failures=$((failures + 1)); }
check "reg set on a full disk, existing key" 1 bash -c 'trap "" XFSZ; ulimit -f 0; exec "$0" reg set "HKCU\Software\New" v x' "$orxscan"
[ -d "$ORX_REGISTRY_ROOT/HKEY_CURRENT_USER/Software" ] && [ ! -e "$ORX_REGISTRY_ROOT/HKEY_CURRENT_USER/Software/New" ] ||
  { echo "FAIL: reg set on a full disk removed too much or too little"; failures=$((failures + 1)); }
for bad in "" "frob" "list" "list XX\\y" "get $key" "set $key v" "set $key v --number -1" "set $key v --number 4294967296" "set $key v --number 0x" "set $key v --number 1a" "list $key extra"; do
  # shellcheck disable=SC2086
  check "reg $bad" 2 "$orxscan" reg $bad && expect_lines "reg $bad is one line" "$tmp/err" 1
done
unset ORX_REGISTRY_ROOT

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all orxscan checks passed"
