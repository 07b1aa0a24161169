#!/usr/bin/env bash
# Installs the Debian packages that a make target needs, and does nothing when they are all
# present. Usage: tools/install-deps.sh GROUP... where a group is one of those below.
# The word build-depends in a group stands for the Build-Depends of debian/control, which apt
# installs itself (apt-get build-dep), with build-essential: the lists below hold the rest.
# Where the releases call a package differently, the names stand as alternatives, a|b: the first
# that is installed, or else the first that apt can install. Should a release need a list of its
# own, a line [GROUP@CODENAME] (as [check@bookworm]) holds it for the group, which
# /etc/os-release's VERSION_CODENAME picks.
set -euo pipefail

declare -A groups=(
  # Building and running the program: make run.
  [build]="build-depends qt6-wayland fonts-liberation fonts-urw-base35"
  # The tests that need no display (the package build runs these too).
  [test]="build-depends libgmock-dev"
  # The tests that show the window: on X11, and through the accessibility bus on X11 and Wayland;
  # at the user's text size (qt6ct, GNOME's through GTK, Xft.dpi through xrdb) and in German.
  [window-test]="libx11-dev xvfb xauth xdotool x11-utils dbus-daemon weston at-spi2-core
                 python3-pyatspi qt6ct qt6-gtk-platformtheme x11-xserver-utils
                 qt6-translations-l10n locales-all"
  # The real Orca screen reader speaking the window into a file, on a virtual X display.
  [screen-reader-test]="orca speech-dispatcher speech-dispatcher-audio-plugins python3-speechd
                        openbox xvfb xauth xdotool dbus-daemon at-spi2-core python3-pyatspi procps"
  # The window on the desktops' own compositors, headless: GNOME's, KDE's and sway.
  [desktop-test]="mutter kwin-wayland sway python3-gi adwaita-icon-theme libwayland-dev pkgconf
                  plasma-wayland-protocols grim"
  # The draw benchmark, and start-up timed on a virtual X display.
  [bench]="libbenchmark-dev libx11-dev xvfb xauth"
  # The release's own clang (14 on Debian 12, 19 on Debian 13) under the names both give it;
  # rngtest, which Debian 12 and 13 ship in rng-tools5 and testing in rng-tools.
  [check]="clang libclang-rt-dev clang-tidy clang-format rng-tools5|rng-tools ent dieharder"
  [screenshot]="xvfb xauth xdotool imagemagick weston dbus-daemon at-spi2-core python3-pyatspi
                mutter kwin-wayland python3-gi"
  [deb]="build-depends git"
  # Debian's package gates; lintian, hardening-check and reprotest run inside each release.
  [package-check]="dpkg-dev git sbuild mmdebstrap debian-archive-keyring uidmap piuparts
                   autopkgtest blhc sudo"
  # The Qt-free core built and tested for other architectures: Debian's cross compilers, its
  # GoogleTest source to build for each, qemu-user to run them, rngtest for the bits.
  [arch-check]="cmake make dpkg-dev googletest qemu-user rng-tools5|rng-tools g++-aarch64-linux-gnu
                g++-arm-linux-gnueabihf g++-s390x-linux-gnu g++-riscv64-linux-gnu g++-i686-linux-gnu"
  # The package cross-built in a clean Debian system, which brings its own compilers and qemu.
  [cross-deb]="mmdebstrap git dpkg-dev binutils"
  [release-check]="mmdebstrap git"
  # dch, and the release names it checks the distribution against.
  [release]="devscripts libdistro-info-perl"
)

# shellcheck source=/dev/null # the release of the machine it runs on
release=$( (. /etc/os-release && echo "${VERSION_CODENAME:-}") 2>/dev/null || true)
wanted=()
for group in "$@"; do
  [[ -v "groups[$group]" ]] || { echo "install-deps: no package group '$group'" >&2; exit 2; }
  [[ -n "$release" && -v "groups[$group@$release]" ]] && group=$group@$release
  # shellcheck disable=SC2206 # the group is a blank-separated list of names
  wanted+=(${groups[$group]})
done

top=$(cd "$(dirname "$0")/.." && pwd)
installed() { [[ "$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null || true)" == "install ok installed" ]]; }
missing=()
build_depends=false
declare -A seen=()
for package in "${wanted[@]}"; do
  # Groups share packages; each is asked for once.
  [[ -v "seen[$package]" ]] && continue
  seen[$package]=1
  if [[ "$package" == build-depends ]]; then
    # dpkg-checkbuilddeps (dpkg-dev) counts build-essential in too.
    command -v dpkg-checkbuilddeps >/dev/null &&
      dpkg-checkbuilddeps "$top/debian/control" 2>/dev/null || build_depends=true
    continue
  fi
  satisfied=false
  IFS='|' read -r -a names <<<"$package"
  for name in "${names[@]}"; do
    if installed "$name"; then satisfied=true; fi
  done
  $satisfied || missing+=("$package")
done
(( ${#missing[@]} == 0 )) && ! $build_depends && exit 0

if ! command -v apt-get >/dev/null 2>&1; then
  echo "This system has no apt-get: install these packages (or their equivalents) and run make again:" >&2
  echo "  ${missing[*]}$($build_depends && echo " and the Build-Depends of debian/control")" >&2
  exit 1
fi

sudo=()
(( EUID == 0 )) || sudo=(sudo)
apt=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -y
     --no-install-recommends)
"${apt[@]}" update
# Of alternatives, the first this release has.
for i in "${!missing[@]}"; do
  [[ "${missing[i]}" == *'|'* ]] || continue
  IFS='|' read -r -a names <<<"${missing[i]}"
  for name in "${names[@]}"; do
    candidate=$(apt-cache policy "$name" 2>/dev/null | sed -n 's/^ *Candidate: //p')
    if [[ -n "$candidate" && "$candidate" != "(none)" ]]; then missing[i]=$name; break; fi
  done
done
echo "Installing: ${missing[*]}$($build_depends && echo " and the Build-Depends of debian/control")"
! $build_depends || "${apt[@]}" build-dep "$top"
(( ${#missing[@]} == 0 )) || "${apt[@]}" install "${missing[@]}"
