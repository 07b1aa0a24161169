#!/usr/bin/env bash
# The Debian package through Debian's own gates, on each release it is made for. sbuild builds
# the source package in a clean system from its Build-Depends alone, as a user who is not root
# (unshare mode), and runs its own chain on what it made:
#   lintian      of the release, at its strictest, finds no tag on the .changes;
#   piuparts     installs and purges the packages without leftovers, and upgrades them from
#                the previous version (built from git as that version was);
#   autopkgtest  runs debian/tests against the built package in a clean system, as a user who
#                is not root.
# What no tool of that chain does follows, side by side:
#   blhc         finds the hardening flags on every compile and link of the build;
#   piuparts     installs the program's package, purges it and installs it again;
#   autopkgtest  runs debian/tests again as root;
#   hardening-check of the release finds the program hardened, and reprotest's two more
#                builds, in different paths, time zones, locales, umasks and job counts, give
#                bit-identical packages (tools/harden-and-reproduce.sh, in a system of mmdebstrap).
# Each release has one minbase tarball, which sbuild, piuparts and autopkgtest start from. The
# releases run side by side; each step's log is in WORK/RELEASE/.
# FULL_RELEASES in the environment names the releases that get every gate (all unless told); the
# others get sbuild with its lintian, piuparts (without the upgrade) and autopkgtest as a user,
# blhc and hardening-check, and leave out the upgrade from the previous version, piuparts'
# second install, autopkgtest as root and reprotest.
# Usage: tools/package-check.sh WORK [JOBS [RELEASE...]]
#   (as root; RELEASE: bookworm trixie forky, all three unless told)
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=common.sh
source "$(dirname "$0")/common.sh"
if [[ "${1:-}" != --release ]]; then
  work=${1:?usage: tools/package-check.sh WORK [JOBS [RELEASE...]]}
  jobs=${2:-$(nproc)}
  releases=("${@:3}")
  ((${#releases[@]})) || releases=(bookworm trixie forky)
fi
# sbuild and autopkgtest refuse root in unshare mode: they run as this user, whose subordinate
# ids map the systems' users.
builder=tavelline-builder
version=$(dpkg-parsechangelog -l "$top/debian/changelog" -S Version)
previous=$(dpkg-parsechangelog -l "$top/debian/changelog" --offset 1 --count 1 -S Version)
arch=$(dpkg --print-architecture)

# Each release runs in a process group of its own, which an early exit ends whole.
groups=()
cleanup() {
  local group
  for group in "${groups[@]}"; do kill -TERM -- "-$group" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT
trap 'exit 130' INT TERM

as_builder() { # DIR COMMAND...: runs COMMAND in DIR as the build user, in a clean environment
  (cd "$1" && runuser -u "$builder" -- /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin \
    HOME="$(getent passwd "$builder" | cut -d: -f6)" USER="$builder" LOGNAME="$builder" \
    LC_ALL=C.UTF-8 TMPDIR="$work/tmp" "${@:2}")
}

# sbuild runs piuparts, which needs root, through sudo: the user may run piuparts alone.
make_builder() {
  # useradd gives a new user subordinate ids where these files exist.
  touch /etc/subuid /etc/subgid
  id -u "$builder" >/dev/null 2>&1 || useradd --create-home --shell /bin/bash "$builder"
  grep -q "^$builder:" /etc/subuid || fail "$builder has no subordinate ids in /etc/subuid"
  echo "$builder ALL=(root) NOPASSWD: $(command -v piuparts)" >"/etc/sudoers.d/$builder"
  chmod 440 "/etc/sudoers.d/$builder"
}

top_version_of() { # COMMIT: the version on top of COMMIT's debian/changelog
  git -C "$top" show "$1:debian/changelog" >"$work/changelog"
  dpkg-parsechangelog -l "$work/changelog" -S Version
}

# The source package of the previous version: the tree of its release tag (v$previous or
# $previous), or else the tree as it last was before the current version's entry went in.
previous_source() { # DIR
  local commit introduced
  commit=$(git -C "$top" rev-parse -q --verify "refs/tags/v$previous^{commit}" ||
    git -C "$top" rev-parse -q --verify "refs/tags/$previous^{commit}") || commit=''
  if [[ -z "$commit" ]]; then
    # The first commit whose changelog has the current entry; without one, the entry is not yet
    # committed and HEAD is the previous version.
    introduced=$(git -C "$top" log --first-parent --format=%H -S "tavelline ($version)" HEAD \
      -- debian/changelog | tail -n 1)
    commit=$(git -C "$top" rev-parse "${introduced:-HEAD}${introduced:+^}")
  fi
  [[ "$(top_version_of "$commit")" == "$previous" ]] ||
    fail "commit ${commit:0:12}, taken for $previous, has $(top_version_of "$commit") on top of its changelog"
  mkdir -p "$1"
  git -C "$top" archive --prefix="tavelline-$previous/" "$commit" | tar -C "$1" -x
  (cd "$1" && dpkg-source --build "tavelline-$previous") >/dev/null
  echo "tavelline $previous from commit ${commit:0:12}"
}

# STEP NAME COMMAND...: runs COMMAND into RELEASE's NAME.log and notes its verdict and time.
step() {
  local name=$1 start=$SECONDS status=0
  # Started apart, so that the first failing command ends it (errexit holds there).
  "${@:2}" >"$dir/$name.log" 2>&1 &
  wait $! || status=$?
  printf '%-18s %-4s %4d s\n' "$name" "$( ((status == 0)) && echo pass || echo FAIL)" \
    $((SECONDS - start)) >>"$dir/verdicts"
  if ((status != 0)); then
    echo "=== $release $name failed: the end of $dir/$name.log" >&2
    tail -n 40 "$dir/$name.log" >&2
  fi
  return "$status"
}

base() {
  local apt
  mapfile -t apt < <(apt_options "$release")
  mmdebstrap --variant=minbase "${apt[@]}" "$release" "$work/$release.tar" "$mirror"
  gzip -1 -c "$work/$release.tar" >"$work/$release.tar.gz" # piuparts reads no other form
}

# Builds DSC in a clean system into OUT, with the sbuild options that follow. The tarball names
# the system; the distribution is the changelog's, as in an upload. sbuild, as Debian's build
# daemons for unstable and its releases, takes the first of a Build-Depends' alternatives alone;
# on Debian 12, whose Qt is older than the first's, it resolves them, as the daemons of Debian's
# backports do.
sbuild_in() { # OUT DSC SBUILD-OPTIONS...
  local alternatives=()
  [[ "$release" != bookworm ]] || alternatives=(--resolve-alternatives)
  mkdir -p "$1"
  chown "$builder:" "$1"
  as_builder "$1" SBUILD_CONFIG="$work/sbuild.conf" sbuild --chroot-mode=unshare \
    --chroot="$work/$release.tar" --dist="$(dpkg-parsechangelog -l "$top/debian/changelog" \
    -S Distribution)" --arch-all --source --jobs="$jobs" --build-dir="$1" "${alternatives[@]}" \
    "${@:3}" "$2"
}

# The previous version's tests are its own business; it only has to install for the upgrade.
build_previous() {
  sbuild_in "$dir/previous" "$work/previous/tavelline_$previous.dsc" --profiles=nocheck \
    --no-run-lintian --no-run-piuparts --no-run-autopkgtest
  (cd "$dir/previous" && dpkg-scanpackages --multiversion . >Packages)
}

# The tests of the testbed's user run as root unless autopkgtest is told a user.
autopkgtest_in() { # OPTION-PREFIX OPTIONS...: autopkgtest's options, each after the prefix
  local option
  for option in --apt-upgrade "${@:2}" -- unshare --release="$release" \
    --tarball="$work/$release.tar"; do
    printf '%s\0' "$1$option"
  done
}

# piuparts' options for the release's system. From Debian 13 on, debconf leaves its own cache
# folder behind at a purge, which Debian 12's piuparts does not know to expect; nothing of the
# package's is in it.
piuparts_options() {
  printf '%s\n' --basetgz="$work/$release.tar.gz" --distribution="$release" \
    --mirror="$mirror main" --tmpdir="$dir"
  [[ "$release" == bookworm ]] || echo --ignore=/var/cache/debconf/tmp.ci/
}

build() {
  local lintian=(--pedantic --display-info "--fail-on=error,warning,info,pedantic") option
  # Debian 12's lintian knows the Policy up to 4.6.2 and calls any newer Standards-Version a
  # warning; the package follows 4.7.2, the Policy of the release that is stable now.
  [[ "$release" == bookworm ]] && lintian+=(--suppress-tags=newer-standards-version)
  # Debian testing's lintian, for its part, knows a newer Policy, 4.7.4, and calls 4.7.2 out of
  # date; it calls debhelper's level 13 old, where 14 is a stable level in testing alone; and it
  # calls the Priority and Rules-Requires-Root fields redundant, as testing's dpkg assumes
  # optional and no, where Debian 12's dpkg assumes binary-targets and its lintian wants both
  # named (recommended-field, silent-on-rules-requiring-root).
  local testing_tags=out-of-date-standards-version,package-uses-old-debhelper-compat-version
  testing_tags+=,redundant-priority-optional-field,redundant-rules-requires-root-no-field
  [[ "$release" == forky ]] && lintian+=("--suppress-tags=$testing_tags")
  local piuparts
  mapfile -t piuparts < <(piuparts_options)
  ! $full ||
    piuparts+=(--extra-repo="deb [trusted=yes] file://$dir/previous ./" --bindmount="$dir/previous")
  local chain=(--run-lintian --run-piuparts --run-autopkgtest --autopkgtest-root-arg=)
  for option in "${lintian[@]}"; do chain+=(--lintian-opt="$option"); done
  for option in "${piuparts[@]}"; do chain+=(--piuparts-opt="$option"); done
  mapfile -d '' -t -O "${#chain[@]}" chain < <(autopkgtest_in --autopkgtest-opt= \
    --user=tester --setup-commands='useradd --create-home tester' \
    --output-dir="$dir/autopkgtest-user")
  local log=$dir/new/tavelline_${version}_$arch.build
  sbuild_in "$dir/new" "$work/source/tavelline_$version.dsc" "${chain[@]}" ||
    { tail -n 60 "$log"; return 1; }
  grep -E 'tests passed' "$log" || fail "no test ran in the build"
  grep -E '^(Lintian|Piuparts|Autopkgtest): ' "$log"
  # piuparts skips the upgrade, with success, when apt knows no version to upgrade from.
  ! $full || grep -q "Unpacking tavelline ($version) over ($previous)" "$log" ||
    fail "piuparts did not upgrade from $previous"
}

# sbuild's piuparts gets the .changes, whose debugging symbols depend on the program's package:
# its --install-purge-install then wants that package from the archive, so the program's
# package alone is installed, purged and installed again here.
install_again() {
  local options
  mapfile -t options < <(piuparts_options)
  piuparts "${options[@]}" --install-purge-install "$dir/new/tavelline_${version}_$arch.deb"
}

# blhc reads which flags to expect from the log (bindnow with hardening=+all). Debian's GCC makes
# position-independent programs by default, without -fPIE on the command line, which
# hardening-check confirms on the program.
# CMake's AutoMoc (3.31 in Debian 13, 4.3 in testing, each with its own command line) lists the
# compiler's predefined macros for moc with a preprocessor-only run (-dM -E) on CMake's own
# CMakeCXXCompilerABI.cpp, which makes no object and needs no hardening flag.
hardening_flags() {
  blhc --ignore-line '\S+ -std=c\+\+20 (-w )?-dM -E (-c )?\S+/CMakeCXXCompilerABI\.cpp .*' \
    "$dir/new/tavelline_${version}_$arch.build"
  echo "blhc: every compile and link has the hardening flags"
}

as_root() {
  local options
  mapfile -d '' -t options < <(autopkgtest_in '' --output-dir="$dir/autopkgtest-root")
  as_builder "$dir" autopkgtest "$dir/new/tavelline_${version}_$arch.changes" "${options[@]}"
}

harden_and_reproduce() { # [hardening]: hardening-check alone
  cp "$top/tools/harden-and-reproduce.sh" "$dir/new/"
  # Its temporary system in WORK, where the end of the run looks for mounts left behind.
  local apt include=devscripts,build-essential
  mapfile -t apt < <(apt_options "$release")
  [[ "${1:-}" == hardening ]] || include+=,reprotest,diffoscope-minimal,locales-all
  TMPDIR=$dir mmdebstrap --variant=minbase "${apt[@]}" --include="$include" \
    --customize-hook="copy-in $(printf '%s ' "$dir"/new/*) /srv" \
    --customize-hook="$(in_system "$release/reproduce-in-system.log" root \
      "cd /srv && ./harden-and-reproduce.sh $jobs ${1:-}")" \
    --customize-hook="cat '$dir/reproduce-in-system.log'" \
    "$release" /dev/null "$mirror"
}

check_release() {
  mkdir -p "$dir"
  chown "$builder:" "$dir"
  step base base
  ! $full || step previous build_previous
  step sbuild build
  local status=0 pids=() pid
  step blhc hardening_flags &
  pids+=($!)
  if $full; then
    step piuparts-again install_again &
    pids+=($!)
    step autopkgtest-root as_root &
    pids+=($!)
    step reprotest harden_and_reproduce &
    pids+=($!)
  else
    step hardening harden_and_reproduce hardening &
    pids+=($!)
  fi
  for pid in "${pids[@]}"; do wait "$pid" || status=1; done
  return "$status"
}

# One release, in a process group of its own: tools/package-check.sh --release RELEASE WORK JOBS
if [[ "${1:-}" == --release ]]; then
  release=$2
  work=$3
  jobs=$4
  dir=$work/$release
  mirror=$(debian_mirror "$release")
  full=false
  [[ " ${FULL_RELEASES:-$release} " != *" $release "* ]] || full=true
  check_release
  exit
fi

((EUID == 0)) || fail "piuparts and mmdebstrap need root: run this as root"
[[ -n "$previous" ]] || fail "debian/changelog has no previous version to upgrade from"
fresh_work "$work"
chmod 755 "$work"
make_builder
# Each gate fails the build when it fails. The systems are made in WORK, apart from what cleans
# /tmp.
printf '$%s_require_success = 1;\n' lintian piuparts autopkgtest >"$work/sbuild.conf"
echo "\$unshare_tmpdir_template = '$work/tmp/sbuild.XXXXXXXXXX';" >>"$work/sbuild.conf"
mkdir "$work/tmp"
chown "$builder:" "$work/tmp"
"$top/tools/build-deb.sh" --source "$work/source" >/dev/null
previous_source "$work/previous"

status=0
export FULL_RELEASES=${FULL_RELEASES:-${releases[*]}}
for release in "${releases[@]}"; do
  setsid "$0" --release "$release" "$work" "$jobs" &
  groups+=($!)
done
for group in "${groups[@]}"; do wait "$group" || status=1; done
groups=()

leftover=$(awk -v under="$work/" 'index($2, under) == 1 { print $2 }' /proc/self/mounts)
[[ -z "$leftover" ]] || { echo "package-check: mounts left: $leftover" >&2; status=1; }
for release in "${releases[@]}"; do
  if [[ " $FULL_RELEASES " == *" $release "* ]]; then
    echo "=== $release: tavelline $version (the upgrade from $previous), every gate"
  else
    echo "=== $release: tavelline $version, the build's gates and hardening-check"
  fi
  sed 's/^/  /' "$work/$release/verdicts"
  grep -h -E '^(Lintian|Piuparts|Autopkgtest): ' "$work/$release/sbuild.log" | sed 's/^/  /' || true
  grep -h -o -m 1 -E 'Unpacking tavelline \(.*\) over \(.*\)' \
    "$work/$release/new/tavelline_${version}_$arch.build" | sed 's/^/  piuparts: /' || true
  grep -h -o -E 'PASS: .*' "$work/$release/piuparts-again.log" 2>/dev/null | sed 's/^/  piuparts again: /' || true
  grep -h -A2 -E '^reprotest .*identical' "$work/$release/reprotest.log" 2>/dev/null | sed 's/^/  /' || true
  for user in user root; do
    sed "s/^/  autopkgtest as $user: /" "$work/$release/autopkgtest-$user/summary" 2>/dev/null || true
  done
done
printf '  %-18s      %4d s\n' "all" "$SECONDS"
((status == 0)) || fail "see the logs above"
echo "package-check: PASS"
