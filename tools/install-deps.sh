#!/usr/bin/env bash
# Installs the Debian packages that a make target needs, and does nothing (no root, no network)
# when they are all present. Usage: tools/install-deps.sh GROUP... where a group is one of those
# below. The word build-depends in a group stands for the Build-Depends of debian/control with
# build-essential, the one list of what builds the program: the groups hold the rest, as the
# terms of a Depends field, where a|b is a or else b (the releases name some packages
# differently). dpkg-checkbuilddeps says what is missing; apt-get build-dep and apt-get satisfy
# install it.
set -euo pipefail

declare -A groups=(
  # Building and running the program: make run.
  [build]="build-depends qt6-wayland fonts-liberation fonts-urw-base35"
  # The tests that need no display (the package build runs these too).
  [test]="build-depends"
  # The tests that show the window: on X11, and through the accessibility bus on X11 and Wayland;
  # at the user's text size (qt6ct, GNOME's through GTK, Xft.dpi through xrdb) and in German.
  [window-test]="libx11-dev xvfb xauth xdotool x11-utils dbus-daemon weston at-spi2-core
                 python3-pyatspi qt6ct qt6-gtk-platformtheme x11-xserver-utils
                 qt6-translations-l10n locales-all"
  # The real Orca screen reader speaking the window into a file, on a virtual X display.
  [screen-reader-test]="orca speech-dispatcher speech-dispatcher-audio-plugins python3-speechd
                        openbox xvfb xauth xdotool dbus-daemon at-spi2-core python3-pyatspi procps"
  # The window on the desktops' own compositors, headless: GNOME's, KDE's and sway; the cursor
  # themes the busy pointer is checked in.
  [desktop-test]="mutter kwin-wayland sway python3-gi adwaita-icon-theme dmz-cursor-theme
                  libwayland-dev pkgconf plasma-wayland-protocols grim"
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

wanted=() build_depends=false
declare -A seen=()
for group in "$@"; do
  [[ -v "groups[$group]" ]] || { echo "install-deps: no package group '$group'" >&2; exit 2; }
  for package in ${groups[$group]}; do
    if [[ "$package" == build-depends ]]; then
      build_depends=true
    elif [[ ! -v "seen[$package]" ]]; then
      seen[$package]=1
      wanted+=("$package")
    fi
  done
done
top=$(cd "$(dirname "$0")/.." && pwd)
control=$top/debian/control
depends=$(IFS=,; echo "${wanted[*]}")

# Fails, saying what is missing, when something is. Without dpkg-dev, which a minbase system
# lacks, it cannot tell: then dpkg-dev is missing first.
check() {
  local status=0
  command -v dpkg-checkbuilddeps >/dev/null ||
    { echo "install-deps: missing: dpkg-dev, which tells what else is" >&2; return 1; }
  ! $build_depends || dpkg-checkbuilddeps "$control" || status=1
  [[ -z "$depends" ]] || dpkg-checkbuilddeps -d "$depends" "$control" || status=1
  return $status
}
missing=$(check 2>&1) && exit 0
echo "$missing" >&2

sudo=()
if ! command -v apt-get >/dev/null; then
  echo "install-deps: this system has no apt-get: install those packages (or their" \
    "equivalents) and run make again" >&2
  exit 1
elif ((EUID != 0)); then
  command -v sudo >/dev/null || {
    echo "install-deps: installing those packages takes root: run this as root, or install sudo" >&2
    exit 1
  }
  sudo=(sudo)
fi
apt=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -y
     --no-install-recommends)
"${apt[@]}" update
! $build_depends || "${apt[@]}" build-dep "$top"
# With dpkg-dev, for the check next time.
"${apt[@]}" satisfy "dpkg-dev${depends:+, $depends}"
