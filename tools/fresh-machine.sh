#!/usr/bin/env bash
# Runs the README's first two commands on a fresh machine, as a new user
# would: in a minimal Debian 12 root (apt, git and ca-certificates, nothing
# else) made with mmdebstrap from the Debian archive that this machine's apt
# uses, into which the current commit is cloned. Fails when either command
# fails or the first one leaves no scan-out/scan.ply. Needs root (chroot and
# mounts); keeps nothing: the root is made anew in a temporary directory and
# removed, its mounts undone, on every way out.
#
#   tools/fresh-machine.sh
#
# The commands are read from the README's first ```sh block, so that this
# check and the README cannot drift apart. ORX_JOBS, when set, goes into the
# root (build and test jobs); otherwise they use every core.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
suite=bookworm
say() { echo "fresh-machine: $*" >&2; }
fail() { say "$*"; exit 1; }

[ "$(id -u)" -eq 0 ] || fail "needs root (it makes a Debian root and runs chroot in it)"
"$root/tools/setup.sh" fresh-machine

# The Debian archive and its security archive, as this machine's apt has them:
# "URI SUITE" for every deb source, from deb822 files and one-line lists.
apt_sources() {
  local parts list
  eval "$(apt-config shell parts Dir::Etc::sourceparts/d list Dir::Etc::sourcelist/f)"
  shopt -s nullglob
  local deb822=("${parts%/}"/*.sources) lists=("${list:-/etc/apt/sources.list}" "${parts%/}"/*.list)
  shopt -u nullglob
  if [ ${#deb822[@]} -gt 0 ]; then
    awk 'function flush() { if (types ~ /(^| )deb( |$)/ && enabled != "no") {
                              n = split(uris, u, " "); m = split(suites, s, " ")
                              for (i = 1; i <= n; i++) for (j = 1; j <= m; j++) print u[i], s[j] }
                            types = uris = suites = enabled = "" }
         FNR == 1 { flush() }
         /^[ \t]*#/ { next }
         /^[ \t]*$/ { flush(); next }
         { line = $0; key = tolower(line); sub(/:.*/, "", key); sub(/^[^:]*:[ \t]*/, "", line)
           if (key == "types") types = line; else if (key == "uris") uris = line
           else if (key == "suites") suites = line; else if (key == "enabled") enabled = tolower(line) }
         END { flush() }' "${deb822[@]}"
  fi
  for list in "${lists[@]}"; do
    [ -f "$list" ] || continue
    # deb [options] URI SUITE COMPONENTS...
    sed -e 's/#.*//' -e 's/\[[^]]*\]//' "$list" | awk '$1 == "deb" && NF >= 3 { print $2, $3 }'
  done
}
sources=$(apt_sources)
# The archive that carries this machine's own release (or Debian 12).
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-$suite}")
pick() { awk -v a="$1" -v b="$2" '$2 == a || $2 == b { print $1; exit }' <<<"$sources"; }
archive=$(pick "$suite" "$codename")
security=$(pick "$suite-security" "$codename-security")
[ -n "$archive" ] || fail "this machine's apt sources name no Debian archive"
mirrors=("deb $archive $suite main" "deb $archive $suite-updates main")
[ -z "$security" ] || mirrors+=("deb $security $suite-security main")

# This machine's apt settings that reaching the archive depends on (an
# archive snapshot whose Release files are past their date, a proxy) hold
# inside the root too.
apt_options=()
for option in Acquire::Check-Valid-Until Acquire::Check-Date Acquire::http::Proxy Acquire::https::Proxy; do
  value=
  eval "$(apt-config shell value "$option")"
  [ -z "$value" ] || apt_options+=(--aptopt="$option \"$value\"")
done

work=$(mktemp -d "${TMPDIR:-/tmp}/orxbase-fresh.XXXXXX")
work=$(cd "$work" && pwd -P)
rootfs=$work/root
# Every mount below the work directory, innermost first.
mounts_below_work() { awk -v work="$work/" 'index($5, work) == 1 { print $5 }' /proc/self/mountinfo | sort -r; }
cleanup() {
  local status=$? pid mount
  trap - EXIT INT TERM HUP
  # Whatever the commands left running in the root holds its mounts.
  for pid in /proc/[0-9]*; do
    [ "$(readlink "$pid/root" 2>/dev/null)" = "$rootfs" ] && kill -KILL "${pid#/proc/}" 2>/dev/null || true
  done
  for mount in $(mounts_below_work); do
    umount "$mount" 2>/dev/null || umount --lazy "$mount" || say "cannot unmount $mount"
  done
  if [ -n "$(mounts_below_work)" ]; then
    say "something is still mounted below $work: left in place"
    status=1
  else
    rm -rf --one-file-system "$work"
  fi
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# Runs a step with its output in a log file; on failure prints its last lines.
step() {
  local what=$1 log=$work/$2 begin=$SECONDS
  shift 2
  say "$what"
  if ! "$@" >"$log" 2>&1 </dev/null; then
    say "failed after $((SECONDS - begin)) s: $what; its last lines:"
    tail -n 60 "$log" | sed 's/^/  /' >&2
    exit 1
  fi
  say "  done in $((SECONDS - begin)) s"
}

started=$SECONDS
step "making a minimal Debian 12 root from $archive" mmdebstrap.log \
  mmdebstrap --variant=apt --include=git,ca-certificates "${apt_options[@]}" "$suite" "$rootfs" "${mirrors[@]}"

head=$(git -C "$root" rev-parse HEAD)
checkout=/root/OrxBase
step "cloning commit ${head:0:12} into it" clone.log \
  bash -c 'git clone --quiet --no-checkout "$1" "$2" && git -C "$2" checkout --quiet --detach "$3"' \
  clone "$root" "$rootfs$checkout" "$head"

# The commit's README commands: the lines of its first sh block, without comments.
mapfile -t commands < <(awk '/^```sh$/ { inside = 1; next } inside && /^```/ { exit }
                             inside { sub(/[ \t]*#.*/, ""); if ($0 ~ /[^ \t]/) print }' "$rootfs$checkout/README.md")
[ ${#commands[@]} -ge 2 ] || fail "the README's first sh block does not hold two commands"

# Private, so that nothing mounted in the root reaches the machine's own /dev.
for dir in proc dev dev/pts; do
  mount --bind "/$dir" "$rootfs/$dir"
  mount --make-private "$rootfs/$dir"
done

# A new user's shell: a clean environment, in the clone.
in_root() {
  local environment=(HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin)
  [ -z "${ORX_JOBS:-}" ] || environment+=(ORX_JOBS="$ORX_JOBS")
  chroot "$rootfs" /usr/bin/env -i "${environment[@]}" /bin/bash -c 'cd "$1" && eval "$2"' bash "$checkout" "$1"
}

for i in 0 1; do
  command=${commands[i]}
  step "running the README's command $((i + 1)): $command" "command$((i + 1)).log" in_root "$command"
  # The test runner's summary, else the command's last lines.
  { grep -E '^[0-9]+% tests passed' "$work/command$((i + 1)).log" || tail -n 3 "$work/command$((i + 1)).log"; } |
    sed 's/^/  /' >&2
  if [ "$i" -eq 0 ] && [ ! -s "$rootfs$checkout/scan-out/scan.ply" ]; then
    fail "the README's first command left no scan-out/scan.ply"
  fi
done
say "passed in $((SECONDS - started)) s"
