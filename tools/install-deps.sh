#!/usr/bin/env bash
# Installs the Debian packages that a make target needs, and does nothing (no root, no network)
# when they are all present. Usage: tools/install-deps.sh GROUP... where a group is one of those
# below. The packaging's lists are the one list of what they say, and three words in a group
# stand for them: build-depends for the Build-Depends of debian/control with build-essential
# (what builds the program), recommends for the Recommends of its package (what apt installs with
# it), test-depends for the Depends of the package's own tests in debian/tests/control (what
# shows the installed window on a virtual display and reads it). The groups hold the rest, as
# the terms of a Depends field, where a|b is a or else b (the releases name some packages
# differently). dpkg-checkbuilddeps says what is missing; apt-get build-dep and apt-get satisfy
# install it.
set -euo pipefail

declare -A groups=(
  # Building the program and running it as its package would: make run.
  [build]="build-depends recommends"
  # The tests that need no display (the package build runs these too).
  [test]="build-depends"
  # The tests that show the window: on X11 (the package's tests' virtual display and
  # accessibility bus, with xdotool and the test's own ping through Xlib), and through the
  # accessibility bus on weston too; at the user's text size (qt6ct, GNOME's through GTK, LXQt's,
  # Xft.dpi through xrdb and an XSETTINGS daemon) and in German (Qt's translations, of the
  # Recommends).
  [window-test]="test-depends libx11-dev xdotool x11-utils weston qt6ct qt6-gtk-platformtheme
                 lxqt-qtplugin x11-xserver-utils xsettingsd locales-all"
  # The real Orca screen reader speaking the window into a file, on a virtual X display.
  [screen-reader-test]="orca speech-dispatcher speech-dispatcher-audio-plugins python3-speechd
                        openbox xvfb xauth xdotool dbus-daemon at-spi2-core python3-pyatspi procps"
  # The window on the desktops' own compositors, headless: GNOME's, KDE's and sway, and the
  # cursor themes the busy pointer is checked in; at KDE's text size, told of a change on the
  # session bus as KDE's settings tell it (gdbus); and under the X11 window managers of Xfce,
  # Cinnamon and MATE with the settings they read (xfconf's daemon, the GSettings schemas muffin
  # and marco ask for at start), read through python3-xlib.
  [desktop-test]="mutter kwin-wayland sway python3-gi adwaita-icon-theme dmz-cursor-theme
                  libwayland-dev pkgconf plasma-wayland-protocols grim plasma-integration
                  libglib2.0-bin xfwm4 xfconf muffin cinnamon-settings-daemon marco
                  mate-settings-daemon-common python3-xlib"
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

# shellcheck source-path=SCRIPTDIR source=common.sh
source "$(dirname "$0")/common.sh" # top, control_terms
control=$top/debian/control

wanted=() build_depends=false
declare -A seen=()
for group in "$@"; do
  [[ -v "groups[$group]" ]] || { echo "install-deps: no package group '$group'" >&2; exit 2; }
  for word in ${groups[$group]}; do
    case $word in
      build-depends) build_depends=true; continue ;;
      recommends) terms=$(control_terms "$control" Recommends) ;;
      test-depends) terms=$(control_terms "$top/debian/tests/control" Depends) ;;
      *) terms=$word ;;
    esac
    for package in $terms; do
      [[ -v "seen[$package]" ]] && continue
      seen[$package]=1
      wanted+=("$package")
    done
  done
done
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
