#!/usr/bin/env bash
# The window at the user's own text size, set as users set it, on a virtual X display or on sway
# (headless): after the longest run both counts and the words of both buttons show whole, and no
# two controls overlap (form_text_size_client.py reads the screen).
#   qt6ct N    qt6ct's general font at N points
#   gtk N      GNOME's font setting at N points (org.gnome.desktop.interface font-name, in a
#              keyfile), through Qt's GTK platform theme; on sway, where GTK reads it itself
#   kde N      KDE's general font at N points (kdeglobals), through KDE's platform theme:
#              skipped (77) where no Qt 6 build of it is installed, as on Debian 12
#   lxqt N     LXQt's font at N points (lxqt.conf), through LXQt's platform theme: skipped where
#              no Qt 6 build of it is installed, as on Debian 12
#   xft-dpi N  the X resource Xft.dpi at N (X11 only), with the default font
# With --live the program starts at N, and while it runs the setting is changed to the size
# at which the form keeps its design (10 points, 96 dpi) and back to N, as the desktop's own
# settings change it: the window must shrink to its design and grow back to its size at
# start-up, before the longest run. The files are written anew and put in place, as qt6ct's,
# KDE's and LXQt's settings save them; KDE's platform theme reads its fonts again when told to,
# as KDE's font settings tell it (refreshFonts); Xft.dpi comes from an XSETTINGS daemon
# (xsettingsd, as GNOME's gsd-xsettings publishes it), since Qt reads the X resource only at
# start. Those Qt does not follow (Debian 12's Qt 6.4 an Xft/DPI change) skip with the reason.
# The times the window took to follow go to form_text_size_live_*.figures.
# sway refuses to run as root, so as root everything of the sway session runs as the user nobody,
# from copies in the test's own folder. With SCREENSHOT set, the window's picture is left there
# (PPM).
# Under a leak checker the program must leak exactly what a bare Qt window (BARE_QT_WINDOW) leaks
# on the same compositor, as in the desktop tests.
# Usage: form_text_size_test.sh [--live] x11|sway SETTING N TAVELLINE CLIENT TEXT_INK QT_VERSION
#          [BARE_QT_WINDOW]
set -euo pipefail
live=false
[[ $1 == --live ]] && { live=true; shift; }
platform=$1
setting=$2
size=$3
program=$4
client=$5
text_ink=$6
qt_version=$7
bare_window=${8:-}
# The size of each setting at which the form keeps its design.
small=10
[[ $setting == xft-dpi ]] && small=96

source "$(dirname "$0")/session_helpers.sh"
fail_logs=(app display compositor bus xsettings)

unset DISPLAY WAYLAND_DISPLAY AT_SPI_BUS_ADDRESS SWAYSOCK QT_QPA_PLATFORMTHEME QT_STYLE_OVERRIDE
unset XCURSOR_SIZE QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_FONT_DPI
export XDG_CONFIG_HOME=$work/config HOME=$work
mkdir -p "$XDG_CONFIG_HOME"
# Written anew and put in place, as the settings tools save a file (QSettings and KConfig write
# a new one and rename it over the old): qt6ct watches its folder for that, and misses an edit
# in place.
replace() { # FILE: standard input into FILE, through a new file beside it
  cat >"$1.new"
  mv "$1.new" "$1"
}
write_setting() { # SIZE
  case $setting in
    qt6ct)
      printf '[Appearance]\nstyle=Fusion\n[Fonts]\ngeneral="DejaVu Sans,%s,-1,5,50,0,0,0,0,0"\n' \
        "$1" | replace "$XDG_CONFIG_HOME/qt6ct/qt6ct.conf"
      ;;
    gtk)
      printf "[org/gnome/desktop/interface]\nfont-name='DejaVu Sans %s'\n" "$1" \
        | replace "$XDG_CONFIG_HOME/glib-2.0/settings/keyfile"
      # On X11 GTK takes its settings from an XSETTINGS manager, which GNOME runs; without one,
      # from its own settings file, which holds the same.
      printf '[Settings]\ngtk-font-name=DejaVu Sans %s\n' "$1" \
        | replace "$XDG_CONFIG_HOME/gtk-3.0/settings.ini"
      ;;
    kde)
      printf '[General]\nfont=DejaVu Sans,%s,-1,5,400,0,0,0,0,0,0,0,0,0,0,1\n' "$1" \
        | replace "$XDG_CONFIG_HOME/kdeglobals"
      ;;
    lxqt)
      printf '[Qt]\nfont="DejaVu Sans,%s,-1,5,50,0,0,0,0,0"\n' "$1" \
        | replace "$XDG_CONFIG_HOME/lxqt/lxqt.conf"
      ;;
    xft-dpi) printf 'Xft/DPI %s\n' $(($1 * 1024)) | replace "$work/xsettingsd.conf" ;;
  esac
}
# What the desktop does after writing, for the running programs to hear of it.
tell_programs() {
  case $setting in
    kde)
      gdbus emit --session --object-path /KDEPlatformTheme \
        --signal org.kde.KDEPlatformTheme.refreshFonts >/dev/null
      ;;
    xft-dpi) kill -HUP "$xsettings_pid" ;;
  esac
}
skip() { echo "SKIP: $*"; exit 77; }
qt_below() { [[ $(printf '%s\n' "$1" "$qt_version" | sort -V | head -n 1) != "$1" ]]; } # VERSION

scale=1
case $setting in
  qt6ct)
    mkdir -p "$XDG_CONFIG_HOME/qt6ct"
    export QT_QPA_PLATFORMTHEME=qt6ct
    ;;
  gtk)
    $live && fail "Qt's GTK platform theme keeps the font it read at start: no live case"
    mkdir -p "$XDG_CONFIG_HOME/glib-2.0/settings" "$XDG_CONFIG_HOME/gtk-3.0"
    export QT_QPA_PLATFORMTHEME=gtk3 GSETTINGS_BACKEND=keyfile
    ;;
  kde)
    compgen -G "/usr/lib/*/qt6/plugins/platformthemes/KDEPlasmaPlatformTheme6.so" >/dev/null ||
      skip "no Qt 6 build of KDE's platform theme (plasma-integration) is installed"
    export QT_QPA_PLATFORMTHEME=kde
    ;;
  lxqt)
    compgen -G "/usr/lib/*/qt6/plugins/platformthemes/libqtlxqt.so" >/dev/null ||
      skip "no Qt 6 build of LXQt's platform theme (lxqt-qtplugin) is installed"
    mkdir -p "$XDG_CONFIG_HOME/lxqt"
    export QT_QPA_PLATFORMTHEME=lxqt
    ;;
  xft-dpi)
    [[ $platform == x11 ]] || fail "Xft.dpi is an X resource: x11 only"
    # Qt 6.4 takes the scale at start; a change of Xft/DPI gives it no new one.
    ! $live || ! qt_below 6.6 ||
      skip "Qt $qt_version keeps the scale it started with when the desktop's Xft/DPI changes"
    scale=$(awk -v dpi="$size" 'BEGIN { print dpi / 96 }')
    ;;
  *) fail "unknown setting '$setting'" ;;
esac
[[ $setting == xft-dpi ]] || write_setting "$size"

export XDG_RUNTIME_DIR=$runtime_dir
program_env=()
if [[ $platform == sway ]]; then
  session_as_nobody "$program" "$client" "$text_ink" "$tests_dir/atspi_client.py" \
    "$tests_dir/form_fits_client.py" "$tests_dir/busy_pointer_client.py" \
    "$tests_dir/desktop_driver.py" "$tests_dir/wayland_log.py" ${bare_window:+"$bare_window"}
  program=$(session_copy "$program")
  client=$(session_copy "$client")
  text_ink=$(session_copy "$text_ink")
  [[ -n $bare_window ]] && bare_window=$(session_command "$bare_window")
fi
start_session_bus
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1

case $platform in
  x11)
    export QT_QPA_PLATFORM=xcb
    start_xvfb
    if [[ $setting == xft-dpi ]] && $live; then
      write_setting "$size"
      setsid xsettingsd --config "$work/xsettingsd.conf" >"$work/xsettings.log" 2>&1 &
      xsettings_pid=$!
      groups+=("$xsettings_pid")
      # The program reads the settings when it starts: the daemon must have taken the display.
      wait_for "xsettingsd did not take the display" grep -q "Took ownership" "$work/xsettings.log"
    elif [[ $setting == xft-dpi ]]; then
      echo "Xft.dpi: $size" | xrdb -nocpp -merge
      echo "X resources: $(xrdb -query)"
    fi
    ;;
  sway)
    start_sway 1
    export QT_QPA_PLATFORM=wayland
    # The program's requests, from which the client tells when the window may be closed.
    program_env=(WAYLAND_DEBUG=client)
    ;;
  *) fail "unknown platform '$platform'" ;;
esac

# Under the leak checker, whole stacks, so that the comparison with a bare Qt window can tell
# Qt's own leaks of the seat's devices from the program's.
[[ -n ${ASAN_OPTIONS:-} ]] && export ASAN_OPTIONS=$ASAN_OPTIONS:fast_unwind_on_malloc=0
# The change while the program runs, as a command the client runs as the session's user.
live_change=()
if $live; then
  {
    echo '#!/bin/bash'
    echo 'set -euo pipefail'
    declare -p setting work XDG_CONFIG_HOME
    [[ $setting != xft-dpi ]] || declare -p xsettings_pid
    declare -f replace write_setting tell_programs
    echo 'write_setting "$1"'
    echo 'tell_programs'
  } >"$work/set-text-size"
  chmod 0755 "$work/set-text-size"
  live_change=(--live "$work/set-text-size" "$small" "$size")
fi
launch_program "$program" "${program_env[@]}"
picture=
[[ -n ${SCREENSHOT:-} ]] && picture=$work/screenshot.ppm
client_status=0 client_limit=90
$live && client_limit=210 # and the two changes, followed within a minute each
timeout --kill-after=5 "$client_limit" "${as_user[@]}" /usr/bin/python3 "$client" "${live_change[@]}" \
  "$platform" "$scale" "$text_ink" "$work" ${picture:+"$picture"} >"$work/client.log" 2>&1 ||
  client_status=$?
cat "$work/client.log"
if $live; then
  figures=$PWD/form_text_size_live_${platform}_${setting//-/_}_$size.figures
  sed -n 's/^followed: //p' "$work/client.log" >"$figures"
fi
if $live; then
  ((client_status == 0)) || fail "the window does not follow the change, or show its texts whole"
else
  ((client_status == 0)) || fail "the window does not show its texts whole"
fi
[[ -n $picture ]] && cp "$picture" "$SCREENSHOT"
wait_for_program_end "the program did not end after exit, or the close"
ended_well "$bare_window"
echo PASS
