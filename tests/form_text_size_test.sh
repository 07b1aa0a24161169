#!/usr/bin/env bash
# The window at the user's own text size, set as users set it, on a virtual X display or on sway
# (headless): after the longest run both counts and the words of both buttons show whole, and no
# two controls overlap (form_text_size_client.py reads the screen).
#   qt6ct N    qt6ct's general font at N points
#   gtk N      GNOME's font setting at N points (org.gnome.desktop.interface font-name, in a
#              keyfile), through Qt's GTK platform theme; on sway, where GTK reads it itself
#   kde N      KDE's general font at N points (kdeglobals), through KDE's platform theme:
#              skipped (77) where no Qt 6 build of it is installed, as on Debian 12
#   xft-dpi N  the X resource Xft.dpi at N (X11 only), with the default font
# sway refuses to run as root, so as root everything of the sway session runs as the user nobody,
# from copies in the test's own folder. With SCREENSHOT set, the window's picture is left there
# (PPM).
# Under a leak checker the program must leak exactly what a bare Qt window (BARE_QT_WINDOW) leaks
# on the same compositor, as in the desktop tests.
# Usage: form_text_size_test.sh x11|sway SETTING N TAVELLINE CLIENT TEXT_INK [BARE_QT_WINDOW]
set -euo pipefail
platform=$1
setting=$2
size=$3
program=$4
client=$5
text_ink=$6
bare_window=${7:-}

source "$(dirname "$0")/session_helpers.sh"
fail_logs=(app display compositor bus)

unset DISPLAY WAYLAND_DISPLAY AT_SPI_BUS_ADDRESS SWAYSOCK QT_QPA_PLATFORMTHEME QT_STYLE_OVERRIDE
unset XCURSOR_SIZE QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_FONT_DPI
export XDG_CONFIG_HOME=$work/config HOME=$work
mkdir -p "$XDG_CONFIG_HOME"
scale=1
case $setting in
  qt6ct)
    mkdir -p "$XDG_CONFIG_HOME/qt6ct"
    printf '[Appearance]\nstyle=Fusion\n[Fonts]\ngeneral="DejaVu Sans,%s,-1,5,50,0,0,0,0,0"\n' \
      "$size" >"$XDG_CONFIG_HOME/qt6ct/qt6ct.conf"
    export QT_QPA_PLATFORMTHEME=qt6ct
    ;;
  gtk)
    mkdir -p "$XDG_CONFIG_HOME/glib-2.0/settings" "$XDG_CONFIG_HOME/gtk-3.0"
    printf "[org/gnome/desktop/interface]\nfont-name='DejaVu Sans %s'\n" "$size" \
      >"$XDG_CONFIG_HOME/glib-2.0/settings/keyfile"
    # On X11 GTK takes its settings from an XSETTINGS manager, which GNOME runs; without one,
    # from its own settings file, which holds the same.
    printf '[Settings]\ngtk-font-name=DejaVu Sans %s\n' "$size" \
      >"$XDG_CONFIG_HOME/gtk-3.0/settings.ini"
    export QT_QPA_PLATFORMTHEME=gtk3 GSETTINGS_BACKEND=keyfile
    ;;
  kde)
    if ! compgen -G "/usr/lib/*/qt6/plugins/platformthemes/KDEPlasmaPlatformTheme6.so" >/dev/null; then
      echo "SKIP: no Qt 6 build of KDE's platform theme (plasma-integration) is installed"
      exit 77
    fi
    printf '[General]\nfont=DejaVu Sans,%s,-1,5,400,0,0,0,0,0,0,0,0,0,0,1\n' "$size" \
      >"$XDG_CONFIG_HOME/kdeglobals"
    export QT_QPA_PLATFORMTHEME=kde
    ;;
  xft-dpi)
    [[ $platform == x11 ]] || fail "Xft.dpi is an X resource: x11 only"
    scale=$(awk -v dpi="$size" 'BEGIN { print dpi / 96 }')
    ;;
  *) fail "unknown setting '$setting'" ;;
esac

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
    if [[ $setting == xft-dpi ]]; then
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
launch_program "$program" "${program_env[@]}"
picture=
[[ -n ${SCREENSHOT:-} ]] && picture=$work/screenshot.ppm
timeout --kill-after=5 90 "${as_user[@]}" /usr/bin/python3 "$client" "$platform" "$scale" \
  "$text_ink" "$work" ${picture:+"$picture"} || fail "the window does not show its texts whole"
[[ -n $picture ]] && cp "$picture" "$SCREENSHOT"
wait_for_program_end "the program did not end after exit, or the close"
ended_well "$bare_window"
echo PASS
