#!/usr/bin/env bash
# The real program on the real compositor of GNOME (mutter), KDE (KWin) or sway, headless, in a
# private session bus: the window maps with its title and app id and the program prints no
# warning (nothing but what a bare Qt window, BARE_QT_WINDOW, prints when read over the same
# accessibility bus); with a pointer resting over the window and an animated busy pointer
# (Adwaita's), the program outlives several longest runs in a row, during the last of which it
# answers every ping of the compositor (read from WAYLAND_DEBUG, which slows the program's
# dispatch as a loaded machine does) and the accessibility bus; and when the compositor closes
# the window during that run, the run's counts never show and the program ends with status 0.
# How long the answers and the end took is reported beside the test's output, in
# desktop_COMPOSITOR.figures, and judged by no bound: the waits are limits of waiting, generous
# for a leak-checking build on a busy machine.
# Under a leak checker the program must leak exactly what the bare Qt window leaks on the same
# compositor: Qt 6.4's Wayland plugin leaves the proxies of the globals it bound, and Mesa's EGL
# set-up a block.
# sway refuses to run as root, so as root the sway test runs everything of the session as the
# unprivileged user nobody, who may not reach the build tree (a clone in root's home): the
# programs and the driver run as copies in the test's own folder.
# Usage: compositor_e2e_test.sh mutter|kwin|sway TAVELLINE DRIVER POINTER BARE_QT_WINDOW
# DESKTOP_TEST_RUNS in the environment sets the number of runs (4: three to their end, and the one
# the compositor closes).
set -euo pipefail
compositor=$1
program=$2
driver=$3
pointer=$4
bare_window=$5
runs=${DESKTOP_TEST_RUNS:-4}

source "$(dirname "$0")/session_helpers.sh"
fail_logs=(app compositor pointer driver)
figures=$PWD/desktop_$compositor.figures
: >"$figures"

unset DISPLAY WAYLAND_DISPLAY AT_SPI_BUS_ADDRESS SWAYSOCK
if [[ $compositor == sway ]]; then
  session_as_nobody "$program" "$driver" "$tests_dir/atspi_client.py" "$tests_dir/wayland_log.py" \
    "$bare_window"
  program=$(session_copy "$program")
  driver=$(session_copy "$driver")
  bare_window=$(session_command "$bare_window")
  export HOME=$work
fi
export XDG_RUNTIME_DIR=$runtime_dir
# The compositor, the program and the driver meet on a session bus of their own.
start_session_bus

socket=tavelline-$compositor
case $compositor in
  mutter)
    # Windows in the middle of the monitor, where the driver rests the pointer, rather than in
    # mutter's first free place.
    mkdir -p "$work/config/glib-2.0/settings"
    printf '[org/gnome/mutter]\ncenter-new-windows=true\n' \
      >"$work/config/glib-2.0/settings/keyfile"
    GSETTINGS_BACKEND=keyfile XDG_CONFIG_HOME=$work/config setsid mutter --wayland --headless \
      --no-x11 --virtual-monitor 1024x768 --wayland-display="$socket" >"$work/compositor.log" 2>&1 &
    ;;
  kwin)
    start_kwin 1
    socket=$WAYLAND_DISPLAY
    ;;
  sway)
    # sway names its socket itself, and its IPC socket, through which the driver closes the window.
    start_sway 1
    socket=$WAYLAND_DISPLAY
    ;;
  *) fail "unknown compositor '$compositor'" ;;
esac
if [[ $compositor == mutter ]]; then
  groups+=($!)
  wait_for_socket "$runtime_dir/$socket" "$compositor"
fi
export WAYLAND_DISPLAY=$socket QT_QPA_PLATFORM=wayland
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
# An animated busy pointer, drawn by the client on Qt 6.4.
export XCURSOR_THEME=Adwaita XCURSOR_SIZE=24
# A pointer device resting where the window maps, in the middle of the output: mutter's comes
# from the driver.
if [[ $compositor != mutter ]]; then
  setsid "$pointer" 512 384 1024 768 >"$work/pointer.log" 2>&1 &
  groups+=($!)
  # Up to 30 s: it waits for the compositor's first answer, slow on a busy machine.
  wait_for_file "$work/pointer.log" "the pointer"
fi

# Under the leak checker, whole stacks, so that the comparison with a bare Qt window can tell
# Qt's own leaks of the seat's devices from the program's.
[[ -n ${ASAN_OPTIONS:-} ]] && export ASAN_OPTIONS=$ASAN_OPTIONS:fast_unwind_on_malloc=0
# ctest kills a test past its timeout with SIGKILL, which no trap sees: every wait is bounded.
client=$(dirname "$driver")/atspi_client.py
bare_client() { timeout --kill-after=5 60 "${as_user[@]}" /usr/bin/python3 "$client" bare; }
qt_own_lines "$bare_window" bare_client
# Each run to its end, within the driver's bound of it, and the waits of its other steps.
start_listener driver.log timeout --kill-after=5 $((60 + 200 * runs)) "${as_user[@]}" \
  /usr/bin/python3 "$driver" "$compositor" "$work" "$runs"
launch_program "$program" WAYLAND_DEBUG=client
wait "$listener_pid" || {
  if poll 40 has_ended "$app_pid"; then
    status=0
    wait "$app_pid" || status=$?
    app_pid=
    ((status > 128)) && fail "the driver failed; the program died of signal $((status - 128))"
    fail "the driver failed; the program ended with status $status"
  fi
  fail "the driver failed"
}
cat "$work/driver.log"

# The driver saw the program leave the bus; the process ends soon after (within a generous
# limit: the end of a leak-checking build on a busy machine takes seconds).
ended=
for _ in $(seq 6000); do
  if has_ended "$app_pid"; then
    ended=$(date +%s.%N)
    break
  fi
  sleep 0.01
done
[[ -n "$ended" ]] || fail "the program did not end after the close"
status=0
wait "$app_pid" || status=$?
app_pid=
ended_well "$bare_window"
echo "$compositor: the program ended with status 0 after the close"
awk -v a="$(cat "$work/closed-at")" -v b="$ended" \
  'BEGIN { printf "the close to the end of the program: %.3f s\n", b - a }' >>"$figures"

# What the program printed besides the protocol lines until the close: nothing but Qt's own.
# (Qt 6.8's Wayland plugin may warn of the compositor's text-input leave as the window goes.)
program_lines "$work/app.log" "$(cat "$work/close-at-line")" >"$work/printed.txt"
printed=$(beyond_qt_own "$work/printed.txt")
[[ -z "$printed" ]] || fail "the program printed: $(head -n 20 <<<"$printed")"

# Title and app id; the pointer over the window; every ping answered (the times are the
# client's own, in milliseconds). sway pings a window only as it maps.
pinged_in_run=1
[[ $compositor == sway ]] && pinged_in_run=0
protocol_lines "$work/app.log" | awk -v compositor="$compositor" \
  -v begun="$(cat "$work/run-begins-at-line")" -v pinged_in_run="$pinged_in_run" \
  -v first="$(cat "$work/first-run-at-line")" -v closed="$(cat "$work/close-at-line")" \
  -v figures="$figures" '
  function stamp(line) { sub(/^\[/, "", line); sub(/\].*/, "", line); return line + 0 }
  # The pointer is over the window at the close (KWin makes it leave and enter again as it
  # minimizes and restores the window), and the busy pointer is set on it during the runs (drawn
  # by the program, or by a compositor that takes the shape of the pointer).
  / wl_pointer@[0-9]+\.enter\(/ && !/ -> / && NR < closed { over = 1 }
  / wl_pointer@[0-9]+\.leave\(/ && !/ -> / && NR < closed { over = 0 }
  / -> (wl_pointer@[0-9]+\.set_cursor|wp_cursor_shape_device_v1@[0-9]+\.set_shape)\(/ &&
    NR >= first && NR < closed { busy = 1 }
  / -> xdg_toplevel@[0-9]+\.set_title\("Tavelline"\)/ { title = 1 }
  / -> xdg_toplevel@[0-9]+\.set_app_id\("org\.tavelline\.Tavelline"\)/ { app_id = 1 }
  / xdg_wm_base@[0-9]+\.ping\(/ && !/ -> / {
    match($0, /ping\([0-9]+\)/); serial = substr($0, RSTART + 5, RLENGTH - 6)
    sent[serial] = stamp($0); pings++; if (NR >= begun) { in_run++; of_run[serial] = 1 }
  }
  / -> xdg_wm_base@[0-9]+\.pong\(/ {
    match($0, /pong\([0-9]+\)/); serial = substr($0, RSTART + 5, RLENGTH - 6)
    if (!(serial in sent)) next
    answered[serial] = stamp($0) - sent[serial]
    if (serial in of_run) list = list sprintf(" %.3f", answered[serial])
  }
  END {
    bad = 0
    if (!title) { print "no set_title(\"Tavelline\")"; bad++ }
    if (!over) { print "the pointer is not over the window at the close"; bad++ }
    if (!busy) { print "no pointer set on the window during the runs"; bad++ }
    if (!app_id) { print "no set_app_id(\"org.tavelline.Tavelline\")"; bad++ }
    if (!in_run && pinged_in_run) { print "the compositor sent no ping during the run"; bad++ }
    for (serial in sent)
      if (!(serial in answered)) { print "ping " serial " unanswered"; bad++ }
    printf "%s: %d pings, %d during the last run, all answered\n", compositor, pings, in_run
    if (in_run) printf "the pings of the last run answered after (ms):%s\n", list >> figures
    exit bad > 0
  }' || fail "the window is not as it should be on $compositor"
[[ ! -s "$figures" ]] || sed "s/^/figures: /" "$figures"
echo "PASS"
