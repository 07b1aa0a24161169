#!/usr/bin/env bash
# Run as root inside a fresh system of one Debian release (tools/package-check.sh makes it), in
# the folder that holds what sbuild made there: that release's hardening-check on the program,
# then reprotest: two builds of the source package that differ in path, time zone, locale, umask,
# job count and more must give bit-identical packages.
# Usage: tools/harden-and-reproduce.sh JOBS [hardening]   (hardening: hardening-check alone)
set -euo pipefail
jobs=$1
fail() { echo "harden-and-reproduce: FAIL: $*" >&2; exit 1; }

changes=$(echo tavelline_*_"$(dpkg --print-architecture)".changes)
[[ -f "$changes" ]] || fail "no .changes in $PWD"
version=$(sed -n 's/^Version: //p' "$changes")

# Fortify is decided on the compiler's command lines, which blhc checks in the build log.
# hardening-check looks for its traces in the binary instead and says "no" when no call's buffer
# size was known at compile time, as for std::string's __builtin_memcpy and __builtin_memmove.
skip=(--nofortify)
# Control-flow protection needs every object linked in to carry it; where the release's C start
# files carry none, no program linked there can have it. Checked wherever they do.
readelf -n "$(gcc -print-file-name=Scrt1.o)" | grep -q 'x86 feature: IBT, SHSTK' ||
  skip+=(--nocfprotection)
# Branch protection is arm64's (PAC and BTI); Debian 13's hardening-check asks for it elsewhere
# too (Debian 12's knows no such check: its script has no such option).
if [[ "$(dpkg --print-architecture)" != arm64 ]] &&
  grep -q nobranchprotection "$(command -v hardening-check)"; then
  skip+=(--nobranchprotection)
fi
dpkg-deb -x "tavelline_${version}_$(dpkg --print-architecture).deb" unpacked
report=$(hardening-check --verbose "${skip[@]}" unpacked/usr/bin/tavelline) ||
  { echo "$report"; fail "hardening-check"; }
echo "$report"
for feature in 'Position Independent Executable' 'Stack protected' 'Read-only relocations' \
  'Immediate binding'; do
  grep -q "^ $feature: yes$" <<<"$report" || fail "hardening-check: $feature"
done
[[ "${2:-}" != hardening ]] || exit 0

dpkg-source --extract "tavelline_$version.dsc" source >/dev/null
apt-get build-dep -y -q --no-install-recommends ./source >build-dep.log 2>&1 ||
  { tail -n 40 build-dep.log; fail "apt-get build-dep"; }
# The job count varies through the build's own setting: the first build runs one job, the
# second JOBS (reprotest's num_cpus would pin the builds to CPUs by number, outside the set a
# caller confines this to). Left out: the clock (faketime upsets make's view of what is new),
# the user (a second account and sudo), the host and domain name (a new namespace) and the file
# order (a FUSE mount).
# shellcheck disable=SC2016 # expanded by the build's shell, in each build's own environment
reprotest --store-dir=reprotest \
  --vary=-all,+build_path,+timezone,+locales,+umask,+environment,+home,+exec_path,+kernel,+aslr \
  --vary=environment.variables+=DEB_BUILD_OPTIONS=parallel="$jobs" \
  --build-command='DEB_BUILD_OPTIONS="nocheck ${DEB_BUILD_OPTIONS:-parallel=1}" dpkg-buildpackage -Pnocheck --no-sign -b' \
  source '../*.deb' -- null >reprotest.log 2>&1 || { tail -n 60 reprotest.log; fail "reprotest"; }
grep -q -x 'Reproduction successful' reprotest.log || { tail -n 40 reprotest.log; fail "reprotest"; }
echo "reprotest $(dpkg-query -W -f='${Version}' reprotest): the two builds are bit-identical:"
sed 's/^/  /' reprotest/SHA256SUMS
