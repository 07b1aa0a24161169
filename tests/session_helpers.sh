# Sourced by the end-to-end drivers, which run under bash with set -euo pipefail. It makes the
# work folder, with a private runtime dir in it, and clears it on every exit path; it ends the
# helpers the driver starts, each of which leads a session and process group of its own (setsid),
# so that ending the group ends what the helper started too; fail prints the driver's logs; and
# every wait is bounded, since ctest ends a test past its timeout with SIGKILL, which no trap sees.
# After sourcing, a driver names its logs in fail_logs and may define on_fail (more to print on a
# failure) and on_cleanup (run at exit, before the work folder goes).
tests_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
runtime_dir=$work/runtime
mkdir -m 0700 "$runtime_dir"
groups=()  # the helpers' groups, ended last first
app_pid=   # the program's group, ended before the helpers
fail_logs=(app)
fail_log_lines=40  # "+1" prints a log whole

stop_group() { # PID: TERM, a moment to finish, then KILL whatever is left of the group
  kill -TERM -- "-$1" 2>/dev/null || return 0
  for _ in $(seq 50); do
    kill -0 "$1" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL -- "-$1" 2>/dev/null || true
}
cleanup() {
  [[ -n "$app_pid" ]] && stop_group "$app_pid"
  local i
  for ((i = ${#groups[@]} - 1; i >= 0; i--)); do stop_group "${groups[i]}"; done
  wait 2>/dev/null || true
  if declare -F on_cleanup >/dev/null; then on_cleanup; fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

fail() {
  echo "FAIL: $*" >&2
  local log
  for log in "${fail_logs[@]}"; do
    [[ -s "$work/$log.log" ]] \
      && { echo "--- $log output:"; tail -n "$fail_log_lines" "$work/$log.log"; } >&2
  done
  if declare -F on_fail >/dev/null; then on_fail; fi
  exit 1
}

poll() { # TRIES COMMAND...: whether COMMAND succeeds within TRIES tries, 50 ms apart
  for _ in $(seq "$1"); do
    "${@:2}" && return 0
    sleep 0.05
  done
  return 1
}
# The limits of the waits are generous, for a leak-checking build on a busy machine: each wait
# ends as soon as what it waits for is there.
wait_for() { # MESSAGE COMMAND...: up to 30 s for COMMAND to succeed, else fail with MESSAGE
  poll 600 "${@:2}" || fail "$1"
}
file_or_socket() { [[ -s "$1" || -S "$1" ]]; }
wait_for_file() { # FILE WHAT [TRIES]: until FILE has something in it or is a socket (30 s)
  poll "${3:-600}" file_or_socket "$1" || fail "$2 did not start"
}
wait_for_socket() { # PATH WHAT [TRIES]: until PATH is a socket (60 s)
  poll "${3:-1200}" test -S "$1" || fail "$2 did not start"
}

# Ended, and not yet waited for, a child is a zombie of this shell.
has_ended() { # PID
  local state=Z
  # The name in the second field has no blank: the programs' and setsid's have none.
  [[ -r /proc/$1/stat ]] && read -r _ _ state _ <"/proc/$1/stat"
  [[ $state == Z ]]
}

start_xvfb() { # [TRIES]: an X display of its own, whose number Xvfb picks and writes out, so
  # that tests side by side never meet; exports DISPLAY. -noreset: by default the server resets
  # when its last client leaves, and a program started meanwhile cannot connect.
  setsid Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" \
    >"$work/display.log" 2>&1 &
  groups+=($!)
  wait_for_file "$work/display" Xvfb "${1:-600}"
  DISPLAY=":$(head -n 1 "$work/display")"
  export DISPLAY
}

start_weston() { # SCALE: weston, headless, on one output at SCALE, its log in $work/display.log;
  # exports XDG_RUNTIME_DIR and WAYLAND_DISPLAY. It has no seat: no keyboard, no clipboard.
  export XDG_RUNTIME_DIR=$runtime_dir
  setsid weston --backend=headless-backend.so --socket=tavelline --idle-time=0 --scale="$1" \
    >"$work/display.log" 2>&1 &
  groups+=($!)
  wait_for_file "$runtime_dir/tavelline" weston
  export WAYLAND_DISPLAY=tavelline
}

start_kwin() { # SCALE: KWin, on a virtual 1024x768 output at SCALE, with a seat, its log in
  # $work/compositor.log; exports XDG_RUNTIME_DIR and WAYLAND_DISPLAY
  export XDG_RUNTIME_DIR=$runtime_dir
  # The Debian binary carries a file capability, which a container may refuse to execute; a copy
  # has none. KWin offers its fake input only to programs whose desktop entry asks for it, and
  # KWin 6 took no such entry from the test's own data folder: the check is off instead, a
  # switch that KWin 5 and 6 both have.
  cp "$(command -v kwin_wayland)" "$work/kwin_wayland"
  KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 setsid "$work/kwin_wayland" --virtual --width 1024 \
    --height 768 --scale "$1" --socket tavelline-kwin >"$work/compositor.log" 2>&1 &
  groups+=($!)
  wait_for_socket "$runtime_dir/tavelline-kwin" KWin
  export WAYLAND_DISPLAY=tavelline-kwin
}

# sway refuses to run as root: as root, its session runs as the user nobody, who may not reach
# the build tree (a clone in root's home), from copies in the work folder.
as_user=() # the prefix that runs a command as the session's user
session_as_nobody() { # FILE...: as root, makes the work folder nobody's, copies the FILEs into it
  # and sets as_user; as any other user, does nothing
  ((EUID == 0)) || return 0
  chown -R nobody: "$work"
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  local file
  for file in "$@"; do install -m 0755 "$file" "$work/$(basename "$file")"; done
}
session_copy() { # FILE: the copy of FILE that session_as_nobody made, or FILE where it made none
  if ((${#as_user[@]})); then echo "$work/$(basename "$1")"; else echo "$1"; fi
}
session_command() { # PROGRAM: a command that runs the copy of PROGRAM as the session's user, for
  # the helpers that take a program's path (qt_own_lines, leaks_as_bare_qt_window)
  ((${#as_user[@]})) || { echo "$1"; return; }
  printf '#!/bin/sh\nexec %s %q "$@"\n' "${as_user[*]}" "$(session_copy "$1")" \
    >"$work/$(basename "$1")_as_user"
  chmod 0755 "$work/$(basename "$1")_as_user"
  echo "$work/$(basename "$1")_as_user"
}

start_session_bus() { # a private session bus, run as the session's user (as_user), through which
  # the programs find the accessibility bus (at-spi2-core's bus launcher starts it, and its
  # registry, when first asked); exports DBUS_SESSION_BUS_ADDRESS
  setsid "${as_user[@]}" dbus-daemon --session --nofork --nopidfile \
    --address="unix:path=$work/session-bus" --print-address=3 3>"$work/bus-address" \
    >"$work/bus.log" 2>&1 &
  groups+=($!)
  wait_for_file "$work/bus-address" "the session bus"
  DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/bus-address")
  export DBUS_SESSION_BUS_ADDRESS
}

start_x11_session() { # a virtual X display (start_xvfb) and a session bus (start_session_bus),
  # with Qt on X11 and its accessibility on, as in a screen reader's session
  export XDG_RUNTIME_DIR=$runtime_dir QT_QPA_PLATFORM=xcb
  start_xvfb
  start_session_bus
  export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
}

start_sway() { # SCALE: sway, headless and without Xwayland, on one 1024x768 output at SCALE, run
  # as the session's user (as_user), its log in $work/compositor.log; up to 60 s for its Wayland
  # and IPC sockets, which it names itself in XDG_RUNTIME_DIR; exports WAYLAND_DISPLAY and SWAYSOCK
  printf 'xwayland disable\noutput HEADLESS-1 resolution 1024x768 scale %s\n' "$1" \
    >"$work/sway.conf"
  chmod 0644 "$work/sway.conf"
  WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman setsid "${as_user[@]}" \
    sway --config "$work/sway.conf" >"$work/compositor.log" 2>&1 &
  groups+=($!)
  sway_sockets() {
    WAYLAND_DISPLAY=$(find "$XDG_RUNTIME_DIR" -maxdepth 1 -name 'wayland-*' -type s -printf '%f\n' \
      | head -n 1)
    SWAYSOCK=$(find "$XDG_RUNTIME_DIR" -maxdepth 1 -name 'sway-ipc.*' -type s | head -n 1)
    [[ -n "$WAYLAND_DISPLAY" && -n "$SWAYSOCK" ]]
  }
  poll 1200 sway_sockets || fail "sway did not start"
  export WAYLAND_DISPLAY SWAYSOCK
}

start_listener() { # LOG COMMAND...: an AT-SPI client of tests/atspi_client.py's that watches the
  # program (or the desktop driver), started first: the program, started once the client says it
  # listens, learns of it as it starts. Runs it in the background into $work/LOG, in a group
  # of its own; its pid in listener_pid, for wait.
  # The log is there before the client, which a busy machine may start late: the wait reads it
  # from its first try, and grep never finds it missing.
  : >"$work/$1"
  setsid "${@:2}" >"$work/$1" 2>&1 &
  listener_pid=$!
  groups+=("$listener_pid")
  listening_or_ended() { grep -q -x listening "$work/$1" || has_ended "$listener_pid"; }
  poll 600 listening_or_ended "$1" && grep -q -x listening "$work/$1" ||
    { cat "$work/$1" >&2; fail "the AT-SPI client did not start listening"; }
}

launch_program() { # PROGRAM [NAME=VALUE...]: PROGRAM as the session's user, in a group of its
  # own, with those variables set, into $work/app.log; its pid in app_pid
  setsid "${as_user[@]}" env "${@:2}" "$1" >"$work/app.log" 2>&1 &
  app_pid=$!
}

wait_for_program_end() { # MESSAGE [SECONDS]: up to SECONDS (30) for the program to end, else
  # fail with MESSAGE; its exit status in status
  for _ in $(seq $((${2:-30} * 10))); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$app_pid" 2>/dev/null && fail "$1"
  status=0
  wait "$app_pid" || status=$?
  app_pid=
}

ended_well() { # [BARE_QT_WINDOW]: fails unless the program, ended (wait_for_program_end), did so
  # with status 0; or, where a leak checker reported leaks, unless it leaks and ends as
  # BARE_QT_WINDOW does (leaks_as_bare_qt_window), which without a bare window is a failure
  if grep -q 'ERROR: LeakSanitizer' "$work/app.log"; then
    # Only the libraries' own (own_leaks): ended as a program without leaks does.
    [[ $status == 1 && -z "$(own_leaks "$work/app.log")" ]] && return 0
    [[ -n ${1:-} ]] || fail "the program leaks"
    leaks_as_bare_qt_window "$1"
    return 0
  fi
  ((status == 0)) || fail "exit status $status, expected 0"
}

# A program's log read as tests/wayland_log.py reads libwayland's WAYLAND_DEBUG lines, in the
# same form whatever its version: the program's own lines (before line N), or the protocol lines
# (and an empty line for each other line, so that line numbers stay those of the log).
program_lines() { /usr/bin/python3 "$tests_dir/wayland_log.py" other "$@"; } # LOG [N]
protocol_lines() { /usr/bin/python3 "$tests_dir/wayland_log.py" protocol "$1"; } # LOG

# A newer Qt prints lines for any program that a screen reader reads: warnings of questions its
# bridge does not answer, or of events it does not know that the screen reader asks for. What a
# bare Qt window (tests/bare_qt_window.cpp) prints in the same session is Qt's own, and the
# program may print that and nothing else.
qt_own_lines() { # BARE_QT_WINDOW COMMAND...: the bare window, read and ended by COMMAND, which
  # presses its exit; what it printed goes to $work/qt-own.txt. Its leaks are another matter
  # (leaks_as_bare_qt_window), left unchecked here.
  ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 setsid "$1" exit >"$work/qt-own.log" 2>&1 &
  local pid=$! bare_status=0
  "${@:2}" || { stop_group "$pid"; fail "the bare Qt window was not read as a program is"; }
  for _ in $(seq 300); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && { stop_group "$pid"; fail "the bare Qt window did not end at exit"; }
  wait "$pid" || bare_status=$?
  ((bare_status == 0)) || fail "the bare Qt window ended with status $bare_status: $(tail -n 5 "$work/qt-own.log")"
  program_lines "$work/qt-own.log" >"$work/qt-own.txt"
  if [[ -s "$work/qt-own.txt" ]]; then
    echo "Qt's own, printed by a bare Qt window read as the program is:"
    sed 's/^/  /' "$work/qt-own.txt"
  fi
}
beyond_qt_own() { # LINES: those of the file LINES that qt_own_lines did not find Qt printing
  grep -v -x -F -f "$work/qt-own.txt" "$1" || true
}

# The leaks a leak checker reported in LOG, each as its first line, sorted, but those that are
# the libraries' own. The Wayland proxies, which libwayland allocates itself, are all Qt's (the
# program makes none), and how many Qt 6.4 leaks varies with the seat's devices as they come and
# go (mutter's remote-desktop pointer leaves with the test's driver, which races the program's
# exit). libdbus's own buffers and messages, which it allocates itself, are left in the
# connection Qt never closes, more or fewer as the accessibility bus's traffic meets the exit
# (the program speaks no D-Bus of its own). So are the copies of key events that Qt's AT-SPI
# bridge makes in its application event filter (the program has none) and holds until the
# screen reader answers for them: an Alt+F4 that ends the program before the answer leaves them.
own_leaks() { # LOG
  awk '/^(Direct|Indirect) leak of /{head = $0; keep = 1; gui = 0; filtered = 0; next}
       /^ *#1 .*(libwayland-client|libdbus-1)\.so/{keep = 0}
       /^ *#1 .*libQt6Gui\.so/{gui = 1}
       /^ *#2 .*sendThroughApplicationEventFilters/{filtered = gui}
       /QGuiApplicationPrivate::processKeyEvent/{if (filtered) keep = 0}
       /^$/{if (head != "" && keep) print head; head = ""}' "$1" | sort || true
}

# Qt 6.4's Wayland plugin disconnects without destroying the proxies of the globals it bound,
# and Mesa's EGL set-up keeps a block: a leak check at exit reports them, and ends with status 1,
# in every Qt program on Wayland. The program passes if it leaks exactly what a bare Qt window
# leaks on the same compositor, and ends as it does; any leak of its own makes a difference.
leaks_as_bare_qt_window() { # BARE_QT_WINDOW: fails unless the program's leaks and status match
  local bare_status tries
  # The bare window is the reference, so it must end as Qt programs do: Qt 6.4's Wayland plugin
  # now and then unrefs a proxy twice (libwayland's assertion "proxy->refcount > 0", status 134;
  # on sway beside the test's virtual pointer, in about one start of eight), or hangs in its
  # teardown on a busy machine (timeout's status 124), and a run that ends either way has no leak
  # report to compare with. Such a run is made again.
  for tries in 1 2 3; do
    bare_status=0
    # Under the program's own name, of which GTK's platform theme leaves copies.
    BARE_QT_WINDOW_NAME=tavelline timeout 30 "$1" >"$work/bare.log" 2>&1 || bare_status=$?
    if { ((bare_status <= 128)) && ((bare_status != 124)); } || grep -q '^SUMMARY: ' "$work/bare.log"; then
      break
    fi
    echo "the bare Qt window ended with status $bare_status, without a leak report (try $tries):" \
      "$(tail -n 1 "$work/bare.log")"
  done
  [[ "$(own_leaks "$work/app.log")" == "$(own_leaks "$work/bare.log")" ]] || {
    echo "--- bare Qt window's output (status $bare_status):"
    tail -n 40 "$work/bare.log"
    echo "--- leaks of the program alone (<) and of the bare Qt window alone (>):"
    diff <(own_leaks "$work/app.log") <(own_leaks "$work/bare.log") | grep '^[<>]' || true
    fail "the program leaks other than a bare Qt window"
  }
  # Leaks that are left out end the program with LeakSanitizer's status all the same (1), where
  # the bare window, without them, ends with 0.
  ((status == bare_status)) || [[ $status == 1 && $bare_status == 0 && -z "$(own_leaks "$work/app.log")" ]] ||
    fail "exit status $status, expected $bare_status as a bare Qt window's"
  echo "leaks at exit: the same as a bare Qt window's: $(grep '^SUMMARY: ' "$work/bare.log")"
}

start_window_manager() { # COMMAND...: a desktop's X11 window manager on the display, in a group
  # of its own, its log in $work/window-manager.log; up to 30 s for it to manage the screen, which
  # it says on the root window (_NET_SUPPORTING_WM_CHECK, naming a window that bears its name)
  setsid "$@" >"$work/window-manager.log" 2>&1 &
  groups+=($!)
  manages() {
    local check
    check=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null) && [[ $check == *"# 0x"* ]] &&
      xprop -id "${check##* }" _NET_WM_NAME 2>/dev/null | grep -q ' = "'
  }
  poll 600 manages || fail "the window manager $1 did not start"
}
