#!/usr/bin/env bash
# The busy pointer on a Wayland compositor (sway, or KWin), headless at the output scale SCALE,
# with the cursor theme THEME (Adwaita; DMZ-White, which has a watch and no wait; a theme of the
# test's own that inherits its wait; or one that has an arrow and no busy pointer) at XCURSOR_SIZE
# SIZE, and a pointer device resting over the window: during the longest run the program sets the
# busy pointer a bare Qt window shows in that theme, at that size for the scale, with its hot
# spot, and never animates it before Qt 6.8 (busy_pointer_client.py reads its requests).
# sway refuses to run as root, so as root everything of the sway session runs as the user nobody,
# from copies in the test's own folder; KWin runs from a copy of its binary, without the file
# capability that a container may refuse to execute.
# Under a leak checker the program must leak exactly what a bare Qt window (BARE_QT_WINDOW) leaks
# on the same compositor, as in the desktop tests.
# Usage: busy_pointer_test.sh sway|kwin SIZE SCALE adwaita|dmz-white|inherited|none TAVELLINE POINTER
#        CLIENT QT-VERSION [BARE_QT_WINDOW]
set -euo pipefail
compositor=$1
size=$2
scale=$3
theme=$4
program=$5
pointer=$6
client=$7
qt_version=$8
bare_window=${9:-}

source "$(dirname "$0")/session_helpers.sh"
fail_logs=(app compositor pointer bus)
fail_log_lines=20

unset DISPLAY WAYLAND_DISPLAY AT_SPI_BUS_ADDRESS SWAYSOCK QT_SCALE_FACTOR XCURSOR_PATH
export HOME=$work XDG_RUNTIME_DIR=$runtime_dir XCURSOR_SIZE=$size
# busy is the picture a bare Qt window shows for its busy pointer: the file Qt 6.4 finds, or
# none where Qt shows its arrow and the program draws its own.
case $theme in
  adwaita)
    export XCURSOR_THEME=Adwaita
    busy=/usr/share/icons/Adwaita/cursors/wait
    ;;
  dmz-white)
    # A watch and no wait: the theme's own watch, not another theme's wait.
    export XCURSOR_THEME=DMZ-White
    busy=/usr/share/icons/DMZ-White/cursors/watch
    ;;
  inherited)
    # A watch of its own, and a wait in a theme it inherits in another folder of the cursor path:
    # Qt looks for each name through the theme and those it inherits before the next name, so
    # the inherited wait wins. The theme is in the XDG data folder, where Qt looks first and
    # libXcursor never looks.
    mkdir -p "$work/.local/share/icons/WatchOwn/cursors" "$work/.icons/WaitInherited/cursors"
    printf '[Icon Theme]\nInherits = NoSuchTheme, WaitInherited\n' \
      >"$work/.local/share/icons/WatchOwn/index.theme"
    cp /usr/share/icons/Adwaita/cursors/left_ptr "$work/.local/share/icons/WatchOwn/cursors/"
    cp /usr/share/icons/DMZ-White/cursors/watch "$work/.local/share/icons/WatchOwn/cursors/"
    # Adwaita's "progress", which no other theme here calls wait.
    cp /usr/share/icons/Adwaita/cursors/progress "$work/.icons/WaitInherited/cursors/wait"
    export XCURSOR_THEME=WatchOwn
    busy=$work/.icons/WaitInherited/cursors/wait
    ;;
  none)
    # The arrow and nothing else: the program must draw its own busy pointer.
    mkdir -p "$work/icons/Arrow only/cursors"
    printf '[Icon Theme]\nName=Arrow only\n' >"$work/icons/Arrow only/index.theme"
    cp /usr/share/icons/Adwaita/cursors/left_ptr "$work/icons/Arrow only/cursors/"
    export XCURSOR_THEME="Arrow only" XCURSOR_PATH=$work/icons
    busy=none
    ;;
  *) fail "unknown theme '$theme'" ;;
esac

if [[ $compositor == sway ]]; then
  session_as_nobody "$program" "$client" "$tests_dir/atspi_client.py" \
    "$tests_dir/desktop_driver.py" "$tests_dir/wayland_log.py" ${bare_window:+"$bare_window"}
  program=$(session_copy "$program")
  client=$(session_copy "$client")
  [[ -n $bare_window ]] && bare_window=$(session_command "$bare_window")
fi
start_session_bus

case $compositor in
  sway) start_sway "$scale" ;;
  kwin) start_kwin "$scale" ;;
  *) fail "unknown compositor '$compositor'" ;;
esac
export WAYLAND_DISPLAY QT_QPA_PLATFORM=wayland QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
# Resting in the middle of the output, where the window maps.
setsid "${as_user[@]}" "$pointer" 512 384 1024 768 >"$work/pointer.log" 2>&1 &
groups+=($!)
wait_for_file "$work/pointer.log" "the pointer" 600

# Under the leak checker, whole stacks, so that the comparison with a bare Qt window can tell
# Qt's own leaks of the seat's devices from the program's.
[[ -n ${ASAN_OPTIONS:-} ]] && export ASAN_OPTIONS=$ASAN_OPTIONS:fast_unwind_on_malloc=0
launch_program "$program" WAYLAND_DEBUG=client
# KWin 6 gives its virtual output no scale (its --scale is for its windowed modes): a case at a
# scale it cannot show says so and is skipped.
output_scale() {
  sed -n -E 's/.* wl_output[@#][0-9]+\.scale\(([0-9]+)\).*/\1/p' "$work/app.log" | head -n 1
}
knows_output_scale() { [[ -n "$(output_scale)" ]]; }
poll 1200 knows_output_scale || fail "the program heard of no output's scale"
if [[ "$(output_scale)" != "$scale" ]]; then
  echo "SKIP: $compositor shows its output at the scale $(output_scale), not $scale"
  exit 77
fi
timeout --kill-after=5 120 "${as_user[@]}" /usr/bin/python3 "$client" "$compositor" "$work" "$size" \
  "$scale" "$qt_version" "$busy" || fail "the busy pointer is not as it should be"
wait_for_program_end "the program did not end after the close"
ended_well "$bare_window"
echo PASS
