#!/usr/bin/env bash
# Drives the real program on a virtual X display: the window appears as designed, with a fixed
# frame and its icon at every size a window manager picks from; exit and a close request from the
# window system end it with status 0; during the longest run it answers a window manager's pings,
# and a close request ends it with status 0 before the run shows its counts; and a bad number
# brings up a message box that the main window survives. How long the answers and the end took
# is reported beside the test's output, in window_e2e.figures, and judged by no bound.
# Usage: window_e2e_test.sh TAVELLINE SEND_CLOSE_REQUEST X11_PING
set -euo pipefail
program=$1
send_close_request=$2
x11_ping=$3

source "$(dirname "$0")/session_helpers.sh"
fail_logs=(app display watch)
fail_log_lines=+1
figures=$PWD/window_e2e.figures
: >"$figures"

# As on a desktop: without a session bus libdbus leaks a buffer when Qt looks for one, which a
# leak-checking build would report against the program. Through its accessibility bus the test
# watches the counts' labels.
start_x11_session

visible_windows() { xdotool search --onlyvisible --name '^Tavelline$' 2>/dev/null || true; }

wait_for_windows() { # COUNT: waits until that many windows named Tavelline are visible (60 s)
  for _ in $(seq 600); do
    (( $(visible_windows | wc -l) == $1 )) && return 0
    sleep 0.1
  done
  fail "expected $1 visible Tavelline window(s), saw $(visible_windows | wc -l)"
}

start_program() {
  launch_program "$program"
  wait_for_windows 1
  window=$(visible_windows)
}

expect_exit_status() { # STATUS WHAT [TENTHS OF A SECOND]: up to 60 s unless told
  for _ in $(seq "${3:-600}"); do
    if ! kill -0 "$app_pid" 2>/dev/null; then
      local status=0
      wait "$app_pid" || status=$?
      app_pid=
      # A leak checker's status 1 for the libraries' own leaks alone (own_leaks) is an end as
      # clean as 0.
      (( status == $1 )) || { ((status == 1 && $1 == 0)) &&
        grep -q 'ERROR: LeakSanitizer' "$work/app.log" && [[ -z "$(own_leaks "$work/app.log")" ]]; } ||
        fail "$2: exit status $status, expected $1"
      return 0
    fi
    sleep 0.1
  done
  fail "$2: the program did not end"
}

# A run draws on a thread of its own, which the window starts at the click and joins at the end:
# a thread of the program by the program's name beside its main one (Qt names its own threads).
run_going() {
  local task
  for task in "/proc/$app_pid/task/"*; do
    [[ ${task##*/} != "$app_pid" && "$(cat "$task/comm" 2>/dev/null)" == tavelline ]] && return 0
  done
  return 1
}

click() { # X Y, in the window's client area
  xdotool mousemove --window "$window" "$1" "$2" click 1
}

type_iterations() { # TEXT
  click 296 28 # the field
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 20 "$1"
}

# Opens as designed, with a frame that cannot be resized and the icon at the sizes that title
# bars and task switchers pick from; exit ends it with status 0.
start_program
geometry=$(xwininfo -id "$window")
grep -q 'Width: 367$' <<<"$geometry" || fail "client width: $geometry"
grep -q 'Height: 246$' <<<"$geometry" || fail "client height: $geometry"
hints=$(xprop -id "$window" WM_NORMAL_HINTS)
grep -q 'program specified minimum size: 367 by 246$' <<<"$hints" || fail "minimum size: $hints"
grep -q 'program specified maximum size: 367 by 246$' <<<"$hints" || fail "maximum size: $hints"
icons=$(xprop -id "$window" _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' | tr '\n' ' ')
for side in 16 24 32 48 64 128; do
  grep -q "Icon ($side x $side)" <<<"$icons" || fail "_NET_WM_ICON lacks ${side}x$side: $icons"
done
echo "_NET_WM_ICON: $icons"
# X11 docks and task bars match the window to its desktop file by the file's StartupWMClass.
desktop_file=$(dirname "$0")/../resources/org.tavelline.Tavelline.desktop
desktop_class=$(sed -n 's/^StartupWMClass=//p' "$desktop_file")
[[ -n $desktop_class ]] || fail "the desktop file has no StartupWMClass"
wm_class=$(xprop -id "$window" WM_CLASS)
grep -q -F ", \"$desktop_class\"" <<<"$wm_class" \
  || fail "WM_CLASS $wm_class, the desktop file's StartupWMClass $desktop_class"
echo "$wm_class, StartupWMClass=$desktop_class"
click 72 124 # exit
expect_exit_status 0 "exit button"

# During the longest run the window answers pings, and a close request ends the program with
# status 0 before the run could show its counts: a watch on the accessibility bus hears every
# change of the counts' labels, as it hears those of a run of 100000 first.
start_listener watch.log timeout 600 /usr/bin/python3 "$tests_dir/atspi_client.py" watch
start_program
poll 600 grep -q -x watching "$work/watch.log" || fail "the watch of the labels did not start"
click 72 60 # start
poll 600 grep -q '^zeros: ' "$work/watch.log" || fail "the watch heard no counts of 100000"
type_iterations 2147483647
click 72 60 # start
wait_for "the longest run did not begin" run_going
delays=$("$x11_ping" "$window" 5 100 30000) || fail "pings unanswered during the run: $(echo $delays)"
closed=$(date +%s.%N)
"$send_close_request" "$window"
expect_exit_status 0 "close request during the run"
echo "close request to exit during the run: $(awk -v a="$closed" -v b="$(date +%s.%N)" \
  'BEGIN { printf "%.3f", b - a }') s" >>"$figures"
echo "_NET_WM_PING during the longest run, answered after (ms): $(echo $delays)" >>"$figures"
poll 600 has_ended "$listener_pid" || fail "the watch did not end with the program"
heard=$(grep -E '^(ones|zeros): ' "$work/watch.log" || true)
[[ $(wc -l <<<"$heard") == 2 ]] && awk '{ sum += $3 } END { exit sum != 100000 }' <<<"$heard" \
  || fail "the labels changed otherwise than by the run of 100000: $(paste -sd " " <<<"$heard")"
echo "during the longest run: pings answered; the close ended it before its counts, status 0"
sed 's/^/figures: /' "$figures"

# A close request from the window system ends it with status 0.
start_program
"$send_close_request" "$window"
expect_exit_status 0 "close request"

# A bad number: a second window, the message box, opens over the main window, which survives
# it and still works afterwards.
start_program
type_iterations 12a
click 72 60 # start
wait_for_windows 2
box=$(visible_windows | grep -v "^$window\$")
xdotool mousemove --window "$box" 10 10 key Return
wait_for_windows 1
[[ "$(visible_windows)" == "$window" ]] || fail "the main window did not survive the message box"
kill -0 "$app_pid" 2>/dev/null || fail "the program ended after the message box"
click 72 124 # exit
expect_exit_status 0 "exit after an error"
echo "PASS"
