#!/usr/bin/env bash
# Cross-builds the Debian package for arm64 in a clean Debian system, as Debian's cross builders
# do (dpkg-buildpackage -a arm64 -Pcross), with its tests on: the kernel's binfmt_misc hands the
# arm64 test programs to that system's static qemu. lintian then checks the packages there.
# mmdebstrap makes the system and its mounts and removes them at the end; each step's log is in
# WORK, and the packages are left in WORK/out.
# Usage: tools/cross-deb.sh WORK [JOBS [RELEASE]]   (RELEASE: trixie, the default, or bookworm)
# Runs as root: mmdebstrap, chroot and the binfmt_misc entry, which is removed on every exit.
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=common.sh
source "$(dirname "$0")/common.sh"
system_arguments "$@"
arch=arm64
version=$(dpkg-parsechangelog -l "$top/debian/changelog" -S Version)
# The arm64 ELF header, as qemu's own binfmt set-up matches it.
magic='\x7fELF\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\xb7\x00'
mask='\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
binfmt=/proc/sys/fs/binfmt_misc
entry=tavelline-cross-$$
mountpoint -q "$binfmt" || mount -t binfmt_misc binfmt_misc "$binfmt"
trap '[[ ! -e "$binfmt/$entry" ]] || echo -1 >"$binfmt/$entry"' EXIT

# The source package, as the archive's builders get it.
"$top/tools/build-deb.sh" --source "$work/source" >"$work/source.log" 2>&1 ||
  { tail -n 20 "$work/source.log"; fail "the source package"; }
build=/build/tavelline-$version
mapfile -t apt < <(apt_options "$release")
# shellcheck disable=SC2016 # mmdebstrap gives each hook the system's folder as $1
TMPDIR=$work mmdebstrap --variant=minbase --architectures="amd64,$arch" \
  --include="build-essential,crossbuild-essential-$arch,qemu-user-static,lintian" "${apt[@]}" \
  --customize-hook='mkdir "$1/build"' \
  --customize-hook="copy-in $(cd "$work/source" && printf "'$work/source/%s' " tavelline_*) /build" \
  --customize-hook="$(in_system source.log root "useradd --create-home builder &&
    cd /build && dpkg-source -x tavelline_$version.dsc && chown -R builder: /build")" \
  --customize-hook="$(in_system build-dep.log root \
    "apt-get build-dep -y -q --no-install-recommends -a $arch $build")" \
  --customize-hook="printf '%s' ':$entry:M::$magic:$mask:'\"\$1\"'/usr/bin/qemu-aarch64-static:F' \
    >$binfmt/register" \
  --customize-hook="$(in_system cross-build.log builder \
    "cd $build && DEB_BUILD_OPTIONS=parallel=$jobs dpkg-buildpackage -a $arch -Pcross -us -uc" tests)" \
  --customize-hook="echo -1 >$binfmt/$entry" \
  --customize-hook="readelf -h \"\$1$build/obj-aarch64-linux-gnu/tests/generator_test\" |
    grep -q 'Machine: *AArch64' || { echo 'cross-deb: FAIL: the test programs are not arm64 ones'; exit 1; }" \
  --customize-hook="$(in_system lintian.log builder \
    "lintian --pedantic --display-info --fail-on error,warning,info,pedantic /build/*_$arch.deb")" \
  --customize-hook="[ ! -s '$work/lintian.log' ] || { cat '$work/lintian.log'; exit 1; }" \
  --customize-hook="mkdir '$work/out' && cp \"\$1\"/build/*_$arch.deb '$work/out'" \
  "$release" /dev/null "$(debian_mirror "$release")" >"$work/mmdebstrap.log" 2>&1 &
wait $! || { tail -n 60 "$work/mmdebstrap.log"; fail "see $work/mmdebstrap.log"; }
grep '^cross-deb:' "$work/mmdebstrap.log"
echo "cross-deb: lintian --pedantic on $(cd "$work/out" && echo *.deb): no tag"
dpkg-deb -I "$work/out/tavelline_${version}_$arch.deb" | sed -n 's/^ *\(Architecture\|Depends\): /  \1: /p'
echo "cross-deb: PASS in $SECONDS s"
