#!/usr/bin/env bash
# The real program under a desktop's own X11 window manager on a virtual display: Xfce's xfwm4,
# Cinnamon's muffin or MATE's marco, each with the settings it comes with (its GSettings schemas'
# defaults, or xfconf's, whose daemon the session bus starts). The driver (WINDOW_MANAGER_DRIVER,
# tests/window_manager_driver.py) reads the window's title, icon and allowed actions, tries to
# maximise it, and during the longest run reads the pointer, has the window manager ping it and
# clicks the frame's close box; the program must end with status 0, the run's counts never shown.
# How long the answers and the end took is reported beside the test's output, in
# desktop_WM.figures, with the frames' pictures (desktop_WM-*.png), and judged by no bound.
# Usage: window_manager_e2e_test.sh xfwm4|muffin|marco TAVELLINE WINDOW_MANAGER_DRIVER
set -euo pipefail
wm=$1
program=$2
driver=$3

source "$(dirname "$0")/session_helpers.sh"
fail_logs=(app window-manager driver)
figures=$PWD/desktop_$wm.figures
: >"$figures"
rm -f "$PWD/desktop_$wm"-*.png

unset WAYLAND_DISPLAY AT_SPI_BUS_ADDRESS
# A user's own settings, in folders of the test's own: GSettings' in a keyfile, xfconf's daemon's
# under XDG_CONFIG_HOME. None but one: MATE's own frame theme, Menta, comes with mate-themes, a
# package of 80 MB that the test leaves out, and without it marco takes the first theme it can
# load of those in /usr/share/themes, which depends on what else is installed: the test names
# one that marco-common ships.
export HOME=$work XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache GSETTINGS_BACKEND=keyfile
# As an X11 session's login sets it: muffin 6 will not start where it cannot tell the session's
# kind.
export XDG_SESSION_TYPE=x11
mkdir -p "$XDG_CONFIG_HOME/glib-2.0/settings"
[[ $wm == marco ]] && printf "[org/mate/marco/general]\ntheme='ClearlooksRe'\n" \
  >"$XDG_CONFIG_HOME/glib-2.0/settings/keyfile"
# A themed busy pointer, the same for the window manager and the program.
export XCURSOR_THEME=Adwaita XCURSOR_SIZE=24
start_x11_session
case $wm in
  xfwm4 | muffin | marco) start_window_manager "$wm" ;;
  *) fail "unknown window manager '$wm'" ;;
esac
# muffin crashes in its own teardown on SIGTERM, which the clean-up sends, and the shell would
# report a segmentation fault; SIGHUP ends it without one.
wm_group=${groups[-1]}
end_muffin() { [[ $wm != muffin ]] || kill -HUP -- "-$wm_group" 2>/dev/null || true; }
on_fail() { end_muffin; }

# Every wait of the driver is bounded, and so is the driver.
start_listener driver.log timeout --kill-after=5 300 /usr/bin/python3 "$driver" "$wm" "$PWD" \
  "$figures" "$work/window-manager.log"
launch_program "$program"
wait "$listener_pid" || {
  if poll 40 has_ended "$app_pid"; then
    status=0
    wait "$app_pid" || status=$?
    app_pid=
    fail "the driver failed; the program ended with status $status"
  fi
  fail "the driver failed"
}
cat "$work/driver.log"

# The driver saw the program end, and timed it.
wait_for_program_end "the program did not end after the close"
ended_well
echo "$wm: the close box ended the program with status 0"
sed "s/^/figures: /" "$figures"
end_muffin
echo "PASS"
