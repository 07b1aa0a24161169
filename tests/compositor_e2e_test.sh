#!/usr/bin/env bash
# The real program on the real compositor of GNOME (mutter) or KDE (KWin), headless, in a
# private session bus: the window maps with its title and app id and the program prints no
# warning; during the longest run it answers every ping of the compositor within 100 ms (read
# from WAYLAND_DEBUG) and the accessibility bus; and when the compositor closes the window during
# the run, the program ends at once with status 0.
# Under a leak checker the program must leak exactly what a bare Qt window (BARE_QT_WINDOW) leaks
# on the same compositor: Qt 6.4's Wayland plugin leaves the proxies of the globals it bound, and
# Mesa's EGL set-up a block.
# Usage: compositor_e2e_test.sh mutter|kwin TAVELLINE DRIVER [BARE_QT_WINDOW]
set -euo pipefail
compositor=$1
program=$2
driver=$3
bare_window=${4:-}
# A ping answered later than this counts as a hung window; a desktop waits seconds before it
# says so, and an answer here takes well under a millisecond.
ping_bound_ms=100
# The close must end the program at once: well before the run, which takes seconds, could end.
close_bound_s=1

source "$(dirname "$0")/session_helpers.sh"
fail_logs=(app compositor driver)

unset DISPLAY WAYLAND_DISPLAY AT_SPI_BUS_ADDRESS
export XDG_RUNTIME_DIR=$runtime_dir
# The compositor, the program and the driver meet on a session bus of their own.
setsid dbus-daemon --session --nofork --nopidfile --address="unix:path=$work/session-bus" \
  >"$work/bus.log" 2>&1 &
groups+=($!)
wait_for_socket "$work/session-bus" "the session bus"
export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/session-bus

socket=tavelline-$compositor
case $compositor in
  mutter)
    setsid mutter --wayland --headless --no-x11 --virtual-monitor 1024x768 \
      --wayland-display="$socket" >"$work/compositor.log" 2>&1 &
    ;;
  kwin)
    # The Debian binary carries a file capability, which a container may refuse to execute;
    # a copy has none.
    cp "$(command -v kwin_wayland)" "$work/kwin_wayland"
    setsid "$work/kwin_wayland" --virtual --width 1024 --height 768 --socket "$socket" \
      >"$work/compositor.log" 2>&1 &
    ;;
  *) fail "unknown compositor '$compositor'" ;;
esac
groups+=($!)
wait_for_socket "$runtime_dir/$socket" "$compositor"
export WAYLAND_DISPLAY=$socket QT_QPA_PLATFORM=wayland
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1

WAYLAND_DEBUG=client setsid "$program" >"$work/app.log" 2>&1 &
app_pid=$!
# ctest kills a test past its timeout with SIGKILL, which no trap sees: every wait is bounded.
timeout --kill-after=5 60 /usr/bin/python3 "$driver" "$compositor" "$work" >"$work/driver.log" 2>&1 \
  || fail "the driver failed"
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

# Title and app id; every ping answered, and within the bound (the times are the client's own, in
# milliseconds, and wrap after 1000 s).
awk -v bound="$ping_bound_ms" -v compositor="$compositor" -v begun="$(cat "$work/run-begins-at-line")" '
  function stamp(line) { sub(/^\[ */, "", line); sub(/\].*/, "", line); return line + 0 }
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
    if (!app_id) { print "no set_app_id(\"org.tavelline.Tavelline\")"; bad++ }
    if (!in_run) { print "the compositor sent no ping during the run"; bad++ }
    for (serial in sent)
      if (!(serial in answered)) { print "ping " serial " unanswered"; bad++ }
    if (worst > bound) { print "a ping answered after " worst " ms"; bad++ }
    printf "%s: %d pings, %d during the run, answered after (ms):%s\n", compositor, pings, \
      in_run, list
    exit bad > 0
  }' "$work/app.log" || fail "the window is not as it should be on $compositor"
echo "PASS"
