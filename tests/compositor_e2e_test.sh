#!/usr/bin/env bash
# The real program on the real compositor of GNOME (mutter), KDE (KWin) or sway, headless, in a
# private session bus: the window maps with its title and app id and the program prints no
# warning; with a pointer resting over the window and an animated busy pointer (Adwaita's),
# the program outlives several longest runs in a row, during the last of which it answers every
# ping of the compositor within 100 ms (read from WAYLAND_DEBUG, which slows the program's
# dispatch as a loaded machine does) and the accessibility bus; and when the compositor closes
# the window during that run, the program ends at once with status 0.
# Under a leak checker the program must leak exactly what a bare Qt window (BARE_QT_WINDOW) leaks
# on the same compositor: Qt 6.4's Wayland plugin leaves the proxies of the globals it bound, and
# Mesa's EGL set-up a block.
# sway refuses to run as root, so as root the sway test runs everything of the session as the
# unprivileged user nobody, who may not reach the build tree (a clone in root's home): the
# programs and the driver run as copies in the test's own folder.
# Usage: compositor_e2e_test.sh mutter|kwin|sway TAVELLINE DRIVER POINTER [BARE_QT_WINDOW]
# DESKTOP_TEST_RUNS in the environment sets the number of runs (4: three to their end, and the one
# the compositor closes).
set -euo pipefail
compositor=$1
program=$2
driver=$3
pointer=$4
bare_window=${5:-}
runs=${DESKTOP_TEST_RUNS:-4}
# A ping answered later than this counts as a hung window; a desktop waits seconds before it
# says so, and an answer here takes well under a millisecond.
ping_bound_ms=100
# The close must end the program at once: well before the run, which takes seconds, could end.
close_bound_s=1

source "$(dirname "$0")/session_helpers.sh"
fail_logs=(app compositor pointer driver)

unset DISPLAY WAYLAND_DISPLAY AT_SPI_BUS_ADDRESS SWAYSOCK
as_user=()
if [[ $compositor == sway ]] && ((EUID == 0)); then
  chown -R nobody: "$work"
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  for file in "$program" "$driver" "$(dirname "$driver")/atspi_client.py" \
    ${bare_window:+"$bare_window"}; do
    install -m 0755 "$file" "$work/$(basename "$file")"
  done
  program=$work/$(basename "$program")
  driver=$work/$(basename "$driver")
  if [[ -n $bare_window ]]; then
    printf '#!/bin/sh\nexec %s %q\n' "${as_user[*]}" "$work/$(basename "$bare_window")" \
      >"$work/bare_as_user"
    chmod 0755 "$work/bare_as_user"
    bare_window=$work/bare_as_user
  fi
fi
[[ $compositor == sway ]] && export HOME=$work
export XDG_RUNTIME_DIR=$runtime_dir
# The compositor, the program and the driver meet on a session bus of their own.
setsid "${as_user[@]}" dbus-daemon --session --nofork --nopidfile \
  --address="unix:path=$runtime_dir/session-bus" >"$work/bus.log" 2>&1 &
groups+=($!)
wait_for_socket "$runtime_dir/session-bus" "the session bus"
export DBUS_SESSION_BUS_ADDRESS=unix:path=$runtime_dir/session-bus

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
    # The Debian binary carries a file capability, which a container may refuse to execute;
    # a copy has none.
    cp "$(command -v kwin_wayland)" "$work/kwin_wayland"
    # KWin offers its fake input only to programs whose desktop entry asks for it, and KWin 6
    # took no such entry from the test's own data folder: the check is off instead, a switch
    # that KWin 5 and 6 both have.
    KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 setsid "$work/kwin_wayland" --virtual \
      --width 1024 --height 768 --socket "$socket" >"$work/compositor.log" 2>&1 &
    ;;
  sway)
    printf "xwayland disable\noutput HEADLESS-1 resolution 1024x768\n" >"$work/config"
    chmod 0644 "$work/config"
    WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman setsid "${as_user[@]}" \
      sway --config "$work/config" >"$work/compositor.log" 2>&1 &
    ;;
  *) fail "unknown compositor '$compositor'" ;;
esac
groups+=($!)
if [[ $compositor == sway ]]; then
  # sway names its socket itself, and its IPC socket, through which the driver closes the window.
  find_sockets() {
    socket=$(find "$runtime_dir" -maxdepth 1 -name 'wayland-*' -type s -printf '%f\n' | head -n 1)
    SWAYSOCK=$(find "$runtime_dir" -maxdepth 1 -name 'sway-ipc.*' -type s | head -n 1)
    [[ -n "$socket" && -n "$SWAYSOCK" ]]
  }
  poll 300 find_sockets || fail "sway did not start"
  export SWAYSOCK
fi
wait_for_socket "$runtime_dir/$socket" "$compositor"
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
  wait_for_file "$work/pointer.log" "the pointer" 600
fi

# Ended, and not yet waited for, the program is a zombie of this shell.
has_ended() { # PID
  local state=Z
  # The name in the second field has no blank: the program's and setsid's have none.
  [[ -r /proc/$1/stat ]] && read -r _ _ state _ <"/proc/$1/stat"
  [[ $state == Z ]]
}
# Under the leak checker, whole stacks, so that the comparison with a bare Qt window can tell
# Qt's own leaks of the seat's devices from the program's.
[[ -n ${ASAN_OPTIONS:-} ]] && export ASAN_OPTIONS=$ASAN_OPTIONS:fast_unwind_on_malloc=0
WAYLAND_DEBUG=client setsid "${as_user[@]}" "$program" >"$work/app.log" 2>&1 &
app_pid=$!
# ctest kills a test past its timeout with SIGKILL, which no trap sees: every wait is bounded.
timeout --kill-after=5 $((60 + 30 * runs)) "${as_user[@]}" \
  /usr/bin/python3 "$driver" "$compositor" "$work" "$runs" >"$work/driver.log" 2>&1 || {
  if poll 40 has_ended "$app_pid"; then
    status=0
    wait "$app_pid" || status=$?
    app_pid=
    ((status > 128)) && fail "the program died of signal $((status - 128)) during the runs"
    fail "the program ended with status $status during the runs"
  fi
  fail "the driver failed"
}
closed=$(date +%s.%N)
cat "$work/driver.log"

ended=
for _ in $(seq 100); do
  if ! kill -0 "$app_pid" 2>/dev/null; then
    ended=$(date +%s.%N)
    break
  fi
  sleep 0.01
done
[[ -n "$ended" ]] || fail "the program did not end after the close"
status=0
wait "$app_pid" || status=$?
app_pid=
if grep -q 'ERROR: LeakSanitizer' "$work/app.log"; then
  [[ -n $bare_window ]] || fail "the program leaks"
  leaks_as_bare_qt_window "$bare_window"
  status=0
fi
((status == 0)) || fail "exit status $status after the close, expected 0"
close_to_exit=$(awk -v a="$closed" -v b="$ended" 'BEGIN { printf "%.3f", b - a }')
awk -v t="$close_to_exit" -v bound="$close_bound_s" 'BEGIN { exit !(t < bound) }' \
  || fail "the program ended ${close_to_exit} s after the close, more than ${close_bound_s} s"
echo "$compositor: the program ended ${close_to_exit} s after the driver's close, status 0"

# What the program printed besides the protocol lines until the close: nothing at all. (Qt 6.8's
# Wayland plugin may warn of the compositor's text-input leave as the window goes.)
printed=$(head -n "$(($(cat "$work/close-at-line") - 1))" "$work/app.log" \
  | grep -v -E '^\[ *[0-9]+\.[0-9]+\] ' || true)
[[ -z "$printed" ]] || fail "the program printed: $(head -n 20 <<<"$printed")"

# Title and app id; the pointer over the window; every ping answered, and within the bound (the
# times are the client's own, in milliseconds, and wrap after 1000 s). sway pings a window only
# as it maps.
pinged_in_run=1
[[ $compositor == sway ]] && pinged_in_run=0
awk -v bound="$ping_bound_ms" -v compositor="$compositor" \
  -v begun="$(cat "$work/run-begins-at-line")" -v pinged_in_run="$pinged_in_run" -v first="$(cat "$work/first-run-at-line")" \
  -v closed="$(cat "$work/close-at-line")" '
  function stamp(line) { sub(/^\[ */, "", line); sub(/\].*/, "", line); return line + 0 }
  # The pointer is over the window at the close (KWin makes it leave and enter again as it
  # minimizes and restores the window), and the busy pointer is set on it during the runs (drawn
  # by the program, or by a compositor that takes the shape of the pointer).
  / wl_pointer[@#][0-9]+\.enter\(/ && !/ -> / && NR < closed { over = 1 }
  / wl_pointer[@#][0-9]+\.leave\(/ && !/ -> / && NR < closed { over = 0 }
  / -> (wl_pointer[@#][0-9]+\.set_cursor|wp_cursor_shape_device_v1[@#][0-9]+\.set_shape)\(/ &&
    NR >= first && NR < closed { busy = 1 }
  / -> xdg_toplevel[@#][0-9]+\.set_title\("Tavelline"\)/ { title = 1 }
  / -> xdg_toplevel[@#][0-9]+\.set_app_id\("org\.tavelline\.Tavelline"\)/ { app_id = 1 }
  / xdg_wm_base[@#][0-9]+\.ping\(/ && !/ -> / {
    match($0, /ping\([0-9]+\)/); serial = substr($0, RSTART + 5, RLENGTH - 6)
    sent[serial] = stamp($0); pings++; if (NR >= begun) in_run++
  }
  / -> xdg_wm_base[@#][0-9]+\.pong\(/ {
    match($0, /pong\([0-9]+\)/); serial = substr($0, RSTART + 5, RLENGTH - 6)
    if (!(serial in sent)) next
    delay = stamp($0) - sent[serial]; if (delay < 0) delay += 1000000
    answered[serial] = delay; if (delay > worst) worst = delay
    list = list sprintf(" %.3f", delay)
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
    if (worst > bound) { print "a ping answered after " worst " ms"; bad++ }
    printf "%s: %d pings, %d during the run, answered after (ms):%s\n", compositor, pings, \
      in_run, list
    exit bad > 0
  }' "$work/app.log" || fail "the window is not as it should be on $compositor"
echo "PASS"
