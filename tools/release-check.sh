#!/usr/bin/env bash
# Checks that the committed tree builds, passes its tests and makes its package on a fresh
# Debian 13 (or another release) as a new user of the README would: a minbase system with only
# make, git and ca-certificates added, a git clone of HEAD, then `make test` and `make deb` there
# (or the make targets given), which install all else themselves. Uncommitted changes are left
# out on purpose. mmdebstrap makes the system, mounts /proc, /sys, /dev/pts and /dev/shm into it
# for the hooks, and removes it all at the end; each step's log is in WORK.
# Usage: tools/release-check.sh WORK [JOBS [RELEASE [TARGET...]]]
#   (as root; RELEASE: trixie, bookworm, forky; TARGET: test deb unless told, as check)
# WERROR=ON in the environment treats the project's compiler warnings as errors there.
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=common.sh
source "$(dirname "$0")/common.sh"
system_arguments "$@"
targets=("${@:4}")
((${#targets[@]})) || targets=(test deb)
head=$(git -C "$top" rev-parse HEAD)
echo "=== release-check: $(git -C "$top" log -1 --format='%h %s' "$head") on minbase $release:" \
  "make ${targets[*]}"
hooks=()
for target in "${targets[@]}"; do
  # The targets that run ctest end with its summary.
  hooks+=(--customize-hook="$(in_system "make-$target.log" root \
    "cd /root/tavelline && make $target JOBS=$jobs WERROR=${WERROR:-OFF}" \
    "$([[ $target == test || $target == check ]] && echo tests)")")
done

t0=$(date +%s)
mapfile -t apt < <(apt_options "$release")
# shellcheck disable=SC2016 # mmdebstrap gives each hook the system's folder as $1
TMPDIR=$work mmdebstrap --variant=minbase --include=make,git,ca-certificates "${apt[@]}" \
  --customize-hook="echo \"release-check: minbase $release with make, git: \$((\$(date +%s) - $t0)) s\"" \
  --customize-hook="git clone -q --no-checkout '$top' \"\$1/root/tavelline\" &&
    git -C \"\$1/root/tavelline\" checkout -q -B release-check $head" \
  "${hooks[@]}" \
  --customize-hook='for p in /proc/[0-9]*; do
      [ "$(readlink "$p/root")" != "$1" ] || { echo "release-check: FAIL: left running: $(tr "\0" " " <"$p/cmdline")"; exit 1; }
    done' \
  --customize-hook="[ ! -d \"\$1/root/tavelline/dist\" ] || cp -a \"\$1/root/tavelline/dist\" '$work/'" \
  "$release" /dev/null "$(debian_mirror "$release")" >"$work/mmdebstrap.log" 2>&1 &
wait $! || { tail -n 60 "$work/mmdebstrap.log"; fail "see $work/mmdebstrap.log"; }
grep '^release-check:' "$work/mmdebstrap.log"
if [[ " ${targets[*]} " == *" deb "* ]]; then
  ls "$work"/dist/tavelline_*.deb >/dev/null 2>&1 || fail "make deb left no package"
  (cd "$work/dist" && ls tavelline*.deb)
fi
echo "release-check: PASS in $SECONDS s"
